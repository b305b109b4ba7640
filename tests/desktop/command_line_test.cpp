// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sstream>

namespace qv::app {
namespace {

struct Case
{
    std::vector<std::string> args;
    std::optional<int> status;
    std::string outContains;
    std::string errContains;
};

// Each row runs handleCommandLine on its own output and error streams and compares the returned
// status, so the rows cannot see each other's output.
TEST(CommandLine, AnswersHelpVersionAndUnknownOptions)
{
    // Only the prefix is checked here; the exact form of the whole version line is checked against
    // the installed program further down.
    const std::string version = "qvclient ";
    const Case cases[] = {
        {{"qvclient"}, std::nullopt, "", ""},
        {{"qvclient", "--help"}, 0, "QV_CHECK_HOST", ""},
        {{"qvclient", "-h"}, 0, "--version", ""},
        {{"qvclient", "--version"}, 0, version, ""},
        {{"qvclient", "-v"}, 0, version, ""},
        // Qt's own options, with and without their value, start the client.
        {{"qvclient", "-platform", "offscreen"}, std::nullopt, "", ""},
        {{"qvclient", "--style=fusion", "-reverse"}, std::nullopt, "", ""},
        {{"qvclient", "--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        // The first of help and an unknown option decides.
        {{"qvclient", "--help", "--frobnicate"}, 0, "Usage:", ""},
        {{"qvclient", "stray"}, 2, "", "unknown option 'stray'"},
    };
    // An empty outContains or errContains always passes, because find("") returns 0 and never
    // npos.
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // The row's arguments are printed with any failure, so the failing row can be told apart
        // from the others.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(handleCommandLine(c.args, out, err), c.status);
        EXPECT_NE(out.str().find(c.outContains), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.errContains), std::string::npos) << err.str();
        // A nullopt status means the program goes on to start the client, and in that case nothing
        // may have been written to standard output.
        if (!c.status) {
            EXPECT_TRUE(out.str().empty());
        }
    }
}

TEST(CommandLine, HelpNamesEveryServiceHostVariable)
{
    std::ostringstream out;
    std::ostringstream err;
    // ASSERT ends this test at once if help fails, because then there would be no usage text to
    // search.
    ASSERT_EQ(handleCommandLine({"qvclient", "--help"}, out, err), 0);
    for (const char* name : {"QV_CHECK_HOST", "QV_FALLBACK_HOST", "QV_ACCOUNT_HOST",
                             "QV_BANNER_HOST", "QV_NOTICE_HOST", "QV_RAS"}) {
        EXPECT_NE(out.str().find(name), std::string::npos) << name;
    }
}

// The installed program answers --help and --version without any display to draw on.
TEST(CommandLine, ProgramAnswersWithoutADisplay)
{
    // Each option runs in a fresh process with its own copy of the environment.
    for (const char* option : {"--help", "--version"}) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed there is no display to open,
        // so a zero status proves the answer comes without one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(QV_CLIENT_BINARY), {QString::fromLatin1(option)});
        // The process gets at most 30 seconds. ASSERT stops here, because its output is
        // meaningless if the process did not finish.
        ASSERT_TRUE(client.waitForFinished(30000)) << option;
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(client.exitCode(), 0) << option << client.readAllStandardError().toStdString();
        const QByteArray out = client.readAllStandardOutput();
        if (QByteArray(option) == "--version") {
            // The whole output must be one line of "qvclient" and a two-part number, such as
            // "qvclient 1.2\n", with nothing before or after it.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^qvclient \\d+\\.\\d+\n$"))
                            .match(QString::fromUtf8(out))
                            .hasMatch())
                << out.toStdString();
        } else {
            EXPECT_TRUE(out.startsWith("Usage: qvclient")) << out.toStdString();
        }
    }
}

} // namespace
} // namespace qv::app
