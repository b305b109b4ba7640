// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/language.h"

#include <gtest/gtest.h>

using namespace qv;

// Code 2 gives the English text and code 3 the Traditional form of the Simplified text; every
// other code, including 0, 1, 4 and -1, gives the Simplified text. applicationTitle follows the
// same choice.
TEST(TextRule, PicksByLanguageCode)
{
    const Text about{"About", "关于"};
    EXPECT_EQ(pickText(2, about), QStringLiteral("About"));
    EXPECT_EQ(pickText(3, about), QStringLiteral("關於"));
    for (const int code : {0, 1, 4, -1}) {
        EXPECT_EQ(pickText(code, about), QStringLiteral("关于")) << code;
    }
    EXPECT_EQ(applicationTitle(2), QStringLiteral("QV Network Client v8.5"));
    EXPECT_EQ(applicationTitle(0), QStringLiteral("Qivora动态VPN(国内) v8.5"));
    EXPECT_EQ(applicationTitle(3), QStringLiteral("Qivora動態VPN(國內) v8.5"));
}
