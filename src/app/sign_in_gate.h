// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace qv {
struct AppState;
class Prompt;
namespace platform {
struct Platform;
}
} // namespace qv

namespace qv::app {

class MainWindow;

// Makes the main window's creation run the modal sign-in window against the configured
// service hosts. The sign-in fills the window's account labels, starts its update reminder
// and applies the language switch to it; lineList receives the text of the first line list.
void installSignIn(MainWindow& window, AppState& state, platform::Platform& platform,
                   Prompt& prompt, std::function<void(const QString&)> lineList);

} // namespace qv::app
