// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qv::service {

// What the sign-in touches outside its own window. The main window fills it; every member may
// stay empty (tests leave out what they do not look at).
struct SignInHooks
{
    // The service announced the new version: the update reminders start.
    std::function<void()> newVersionAnnounced;
    // Applies the current language to the main window (the language switch of the sign-in).
    std::function<void()> applyMainWindowTexts;
    // Receives the text of the first line list, even when it is empty; the catalogue parses it.
    std::function<void(const QString& text)> lineListReceived;
    // Open the registration and top-up forms modally.
    std::function<void(QWidget* parent)> openRegistration;
    std::function<void(QWidget* parent)> openTopUp;
};

} // namespace qv::service
