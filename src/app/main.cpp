// SPDX-License-Identifier: GPL-3.0-or-later
// The program entry: the application, the process-wide state, the OS layer and the main window.
#include "app/app_icon.h"
#include "app/browser_profile.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/message_box_prompt.h"
#include "app/sign_in_gate.h"
#include "app/single_instance.h"
#include "app/skin.h"
#include "app/translations.h"
#include "app/window_openers.h"
#include "catalogue/line_document.h"
#include "common/app_state.h"
#include "common/language.h"
#include "platform/platform.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <unistd.h>

int main(int argc, char** argv)
{
    // --help and --version answer before anything needs a display.
    if (const auto status = qv::app::handleCommandLine({argv, argv + argc}, std::cout, std::cerr)) {
        return *status;
    }
    // The embedded browser shows pages fetched over plain http and keeps its sandbox on. It
    // cannot start as root with the sandbox, and the program never switches it off by itself:
    // only QTWEBENGINE_DISABLE_SANDBOX=1 set by whoever starts it does. A normal user needs no
    // root, since dials and routes go through the network helper.
    const char* noSandbox = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const bool sandboxOff = noSandbox != nullptr && std::string_view(noSandbox) == "1";
    if (::geteuid() == 0 && !sandboxOff) {
        std::fprintf(stderr,
                     "qvclient: refusing to run as root with the browser sandbox: run it as a "
                     "normal user (dialing goes through the network helper), or set "
                     "QTWEBENGINE_DISABLE_SANDBOX=1 to run without the sandbox.\n");
        return 1;
    }
    // The embedded browser shares OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qvclient"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(qv::app::applicationIcon());
    QApplication::setDesktopFileName(QStringLiteral("net.qivora.QvClient"));

    // One client per user: a second start shows the running client's window and ends.
    qv::app::SingleInstance instance(qv::app::SingleInstance::defaultFolder());
    if (!instance.isFirst()) {
        if (instance.askFirstToRaise()) {
            return 0;
        }
        std::cerr << "qvclient: another client of this user is running but does not answer.\n";
        return 1;
    }
    QObject::connect(&instance, &qv::app::SingleInstance::raiseRequested, &app,
                     &qv::app::raiseClientWindow);
    qv::app::applySkin(app);
    qv::app::useQtTranslations(0); // Chinese until the sign-in applies a stored language

    qv::AppState state;
    state.appFolder =
        QDir::toNativeSeparators(QApplication::applicationDirPath()) + QDir::separator();
    // The dialer's notices come back to the window's thread through the event loop.
    qv::platform::Platform platform = qv::platform::createSystemPlatform(
        [](const std::string& report) { qWarning("%s", report.c_str()); },
        [&app](std::function<void()> notice) {
            QMetaObject::invokeMethod(&app, std::move(notice), Qt::QueuedConnection);
        });
    qv::app::MessageBoxPrompt prompt;

    int status = 0;
    bool ended = false;
    qv::app::MainWindow window(state, platform, prompt, [&](int code) {
        status = code;
        ended = true;
        QApplication::exit(code);
    });
    // Every page of the client keeps its cookies in the cookie folder the shell names.
    window.setBrowserProfile(
        qv::app::makeBrowserProfile(QString::fromStdString(platform.shell->cookiesFolder()), &app));
    // The first line list of the sign-in becomes the catalogue, even when it is empty.
    qv::app::installSignIn(window, state, platform, prompt, [&state](const QString& text) {
        state.lineList = qv::catalogue::LineListDocument::parse(text);
    });
    window.startUp();
    if (ended) {
        return status;
    }
    qv::app::installWindowOpeners(window, state, prompt, platform);
    window.show();
    return QApplication::exec();
}
