// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include "common/version.h"

#include <string_view>

namespace qv::app {
namespace {

constexpr std::string_view kHelp = R"(Usage: qvclient [OPTION]

Desktop client of a subscription VPN service that sells changing exit addresses: sign in,
pick a VPN line by its latency, dial it and change the public address on demand.

Options:
  -h, --help      show this help and exit
  -v, --version   show the version and exit

Only one client runs per user: a second start shows the running client's window and ends.
Qt's own options (for example -platform, -style) are accepted as well.

Environment:
  QV_CHECK_HOST     host of the service's net check (port 8006); it names every later host
  QV_FALLBACK_HOST  host of the net check when the first does not answer (port 8005)
  QV_ACCOUNT_HOST   host of registration and top-up before a sign-in
  QV_BANNER_HOST    host of the sign-in window's banner page
  QV_NOTICE_HOST    host of the notice board
                    Together these point the client at another service, for example the
                    bundled one: QV_CHECK_HOST=127.0.0.1 QV_FALLBACK_HOST=127.0.0.1 ...
  QV_RAS            dialer: "ppp" (default) dials for real, "sim" plays dials in a simulator
  QV_RAS_SCENARIO   file of the simulator's rules, one per server pattern
  QV_SYSTEM_DIR     folder of the computer-wide settings (default /var/lib/qvclient)
  XDG_CONFIG_HOME   the user's settings live in $XDG_CONFIG_HOME/qvclient (default ~/.config)
)";

// Options Qt handles itself and their argument, if they take one.
bool isQtOption(std::string_view arg, bool& takesValue)
{
    // Qt takes its options with one dash or two.
    if (arg.starts_with("--")) {
        // Dropping one dash turns "--style" into "-style", so the tables below list each option
        // once and match both spellings; single-dash arguments pass unchanged.
        arg.remove_prefix(1);
    }
    // An exact match on these means the value is the next argument; a match with "=" means the
    // value is inside this argument.
    static constexpr std::string_view withValue[] = {
        "-platform",
        "-platformpluginpath",
        "-platformtheme",
        "-plugin",
        "-qmljsdebugger",
        "-style",
        "-stylesheet",
        "-display",
        "-geometry",
        "-title",
        "-name",
        "-session",
        "-qwindowgeometry",
        "-qwindowicon",
        "-qwindowtitle",
        "-font",
        "-bg",
        "-fg",
        "-btn",
        "-widgetcount",
    };
    static constexpr std::string_view bare[] = {"-reverse", "-nograb", "-dograb", "-sync"};
    for (auto option : withValue) {
        if (arg == option) {
            takesValue = true;
            return true;
        }
        // A form like "-style=Fusion" carries its value, so no following argument is skipped.
        if (arg.starts_with(std::string(option) + "=")) {
            takesValue = false;
            return true;
        }
    }
    for (auto option : bare) {
        if (arg == option) {
            takesValue = false;
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<int> handleCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err)
{
    // Index 0 is the program's name. The arguments are read left to right and the first one that
    // decides ends the scan, so "--version --help" prints only the version.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "-h" || arg == "--help" || arg == "-?") {
            out << kHelp;
            return 0;
        }
        if (arg == "-v" || arg == "--version") {
            out << "qvclient " << qv::kVersion << '\n';
            return 0;
        }
        bool takesValue = false;
        if (isQtOption(arg, takesValue)) {
            // Skips the option's value, so for "-style Fusion" the word "Fusion" is not checked as
            // an option; a value-taking option given last just ends the loop.
            i += takesValue ? 1 : 0;
            continue;
        }
        err << "qvclient: unknown option '" << arg << "'\n"
            << "Try 'qvclient --help' for more information.\n";
        // Status 2 is the usage error; any argument after the unknown one is never looked at.
        return 2;
    }
    // No option asked to end the program, so the caller goes on to build the application.
    return std::nullopt;
}

} // namespace qv::app
