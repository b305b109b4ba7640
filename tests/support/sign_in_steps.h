// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/sign_in_window.h"
#include "support/named_child.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>

namespace qv::test {

// Presses the sign-in window's sign-in button and lets the event loop run until the sign-in
// has ended and its outcome is shown.
inline void pressSignIn(service::SignInWindow& window)
{
    named<QPushButton>(window, "btn_login")->click();
    // A sign-in that never ends shows up in the caller's checks of the outcome.
    (void)QTest::qWaitFor([&window] { return !window.isSigningIn(); }, 60000);
}

// Types the account into the sign-in window's fields and presses its sign-in button, as the
// user does, and waits for the outcome.
inline void submitSignIn(service::SignInWindow& window, const QString& name,
                         const QString& password)
{
    named<QLineEdit>(window, "edt_user")->setText(name);
    named<QLineEdit>(window, "edt_pass")->setText(password);
    pressSignIn(window);
}

// Chooses the item of the language box (0 Simplified Chinese, 1 English, 2 Traditional
// Chinese) as the user does.
inline void chooseLanguage(service::SignInWindow& window, int index)
{
    named<QComboBox>(window, "lang")->setCurrentIndex(index);
    window.applyChosenLanguage();
}

} // namespace qv::test
