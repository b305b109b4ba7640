// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv {

// Interface languages by LanguageCode: 2 English, 3 Traditional Chinese, anything else
// Simplified Chinese.
inline constexpr int kLanguageEnglish = 2;
inline constexpr int kLanguageTraditional = 3;

// The client's title in Simplified Chinese and in English.
inline const QString kTitleChinese = QStringLiteral("Qivora动态VPN(国内) v8.5");
inline const QString kTitleEnglish = QStringLiteral("QV Network Client v8.5");

// One user text in the two languages the program holds.
struct Text
{
    const char* english;
    const char* chinese; // UTF-8
};

// The text rule: English for code 2, the Traditional form of the Chinese text for 3, the Chinese
// text otherwise.
QString pickText(int languageCode, const QString& english, const QString& chinese);
QString pickText(int languageCode, const Text& text);

// The application title for a language code.
QString applicationTitle(int languageCode);

} // namespace qv
