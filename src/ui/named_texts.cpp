// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/named_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace qv::ui {

void setObjectText(QObject* root, const char* objectName, const QString& text)
{
    // findChild searches the whole tree under root and returns one match, so if several objects
    // share a name, only one of them gets the text.
    QObject* target = root->findChild<QObject*>(QString::fromLatin1(objectName));
    if (!target) {
        return;
    }
    // An object of any kind not handled below is found but left unchanged, just as a missing name
    // is.
    if (auto* menu = qobject_cast<QMenu*>(target)) {
        menu->setTitle(text);
    } else if (auto* action = qobject_cast<QAction*>(target)) {
        action->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(target)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(target)) {
        group->setTitle(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(target)) {
        // An empty list is left as it is; only item 0 is renamed and the other items keep their
        // texts.
        if (combo->count() > 0) {
            combo->setItemText(0, text);
        }
    }
}

void applyTexts(QObject* root, std::span<const NamedText> texts, int languageCode)
{
    for (const NamedText& entry : texts) {
        // pickText chooses each entry's text for languageCode before it is set by name.
        setObjectText(root, entry.objectName, pickText(languageCode, entry.text));
    }
}

void applyDesignTexts(QObject* root, std::span<const NamedText> texts)
{
    for (const NamedText& entry : texts) {
        // The chinese bytes are read as UTF-8, with no language choice.
        setObjectText(root, entry.objectName, QString::fromUtf8(entry.text.chinese));
    }
}

} // namespace qv::ui
