// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/language.h"

#include "common/text_helpers.h"

namespace qv {

// Chooses a user text by language code: English for 2, the Chinese text turned into Traditional
// for 3, and the Chinese text as given for any other code, including 0.
QString pickText(int languageCode, const QString& english, const QString& chinese)
{
    if (languageCode == kLanguageEnglish) {
        return english;
    }
    if (languageCode == kLanguageTraditional) {
        return ToTraditional(chinese);
    }
    return chinese;
}

QString pickText(int languageCode, const Text& text)
{
    return pickText(languageCode, QString::fromUtf8(text.english), QString::fromUtf8(text.chinese));
}

QString applicationTitle(int languageCode)
{
    return pickText(languageCode, kTitleEnglish, kTitleChinese);
}

} // namespace qv
