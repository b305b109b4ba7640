// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/version.h"

#include <QString>

namespace qv {

// Interface languages by the state's languageCode: 2 English, 3 Traditional Chinese, anything else
// Simplified Chinese.
inline constexpr int kLanguageEnglish = 2;
inline constexpr int kLanguageTraditional = 3;

// The client's title in Simplified Chinese and in English.
#define QV_TITLE_CHINESE "Qivora动态VPN(国内) v" QV_VERSION_TEXT
#define QV_TITLE_ENGLISH "QV Network Client v" QV_VERSION_TEXT
inline const QString kTitleChinese = QStringLiteral(QV_TITLE_CHINESE);
inline const QString kTitleEnglish = QStringLiteral(QV_TITLE_ENGLISH);

// One user text in the two languages the program holds. Both are required: a text with a
// language missing does not compile.
struct Text
{
    constexpr Text(const char* englishText, const char* chineseText)
      : english(englishText)
      , chinese(chineseText)
    {
    }

    const char* english;
    const char* chinese; // UTF-8
};

// One text of a window: the object it belongs to (by objectName) and its two languages. Every
// window keeps its texts in one table of these.
struct NamedText
{
    const char* objectName;
    Text text;
};

// The text rule: English for code 2, the Traditional form of the Chinese text for 3, the Chinese
// text otherwise.
QString pickText(int languageCode, const QString& english, const QString& chinese);
QString pickText(int languageCode, const Text& text);

// The application title for a language code.
QString applicationTitle(int languageCode);

} // namespace qv
