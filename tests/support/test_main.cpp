// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the tests: a QApplication first, then GoogleTest. Every service host points at the
// loopback address unless a test says otherwise, so nothing ever leaves the machine.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    for (const char* name : {"QV_CHECK_HOST", "QV_FALLBACK_HOST", "QV_ACCOUNT_HOST",
                             "QV_BANNER_HOST", "QV_NOTICE_HOST"}) {
        ::setenv(name, "127.0.0.1", 0);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // The embedded browser shares OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
