// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/translations.h"

#include "common/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qv::app {

void useQtTranslations(int languageCode)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Before the application object exists there is nothing to install a translator on.
    if (!app) {
        return;
    }
    const QString name = QStringLiteral("qvQtTranslator");
    // The translator lives as a child of the application, so there is at most one.
    if (auto* old = app->findChild<QTranslator*>(name)) {
        // The old translator is taken out of the list before it is deleted, so a failed load below
        // leaves no translator for Qt's texts.
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    // For English nothing is installed, and Qt shows its built-in English texts.
    if (languageCode == kLanguageEnglish) {
        return;
    }
    auto* translator = new QTranslator(app);
    translator->setObjectName(name);
    // Any code other than the Traditional one, including an unknown code, loads Simplified
    // Chinese.
    const QString locale =
        languageCode == kLanguageTraditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
    // This loads "qtbase_zh_CN" or "qtbase_zh_TW" from Qt's translations folder. When the file is
    // missing the new translator is deleted, and the old one is already gone.
    if (translator->load(QStringLiteral("qtbase_") + locale,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

} // namespace qv::app
