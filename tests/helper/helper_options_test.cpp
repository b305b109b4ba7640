// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's command line: every option lands where it belongs, and mistakes are named.
#include "net_helper.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv::helper {
namespace {

// Builds a C-style argument vector for parseOptions; args is taken by value so the char pointers
// point into this call's own strings and stay valid until parseOptions returns.
bool parse(std::vector<std::string> args, HelperOptions& options, std::string& message)
{
    // A real command line starts with the program's name, so the listed options follow it from
    // argv[1] on.
    args.insert(args.begin(), "qvnetd");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // argv[0] is not added to the vector's end, so argc counts the program name plus every listed
    // argument, e.g. 1 + 2 = 3 for {"--idle-ms", "soon"}.
    return parseOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

// Each option gets a value of its own, so a value stored in the wrong field fails that field's
// check.
TEST(HelperOptions, EveryOptionSetsItsValue)
{
    HelperOptions options;
    std::string message;
    // On failure the parser's message is printed to show which option it rejected.
    ASSERT_TRUE(parse(
        {"--group", "vpn",          "--no-polkit", "--idle-ms",     "2500",        "--pppd",
         "/p/pppd", "--pptp",       "/p/pptp",     "--xl2tpd",      "/p/xl2tpd",   "--l2tp-folder",
         "/run/l",  "--ppp-device", "/dev/p",      "--net-class",   "/sys/n",      "--resolv-conf",
         "/r",      "--dns-state",  "/s",          "--service-bus", "unix:path=/b"},
        options, message))
        << message;
    EXPECT_EQ(options.group, "vpn");
    EXPECT_FALSE(options.usePolkit);
    EXPECT_EQ(options.idleMs, 2500);
    EXPECT_EQ(options.ppp.pppdProgram, "/p/pppd");
    EXPECT_EQ(options.ppp.pptpProgram, "/p/pptp");
    EXPECT_EQ(options.ppp.xl2tpdProgram, "/p/xl2tpd");
    EXPECT_EQ(options.ppp.l2tpFolder, "/run/l");
    EXPECT_EQ(options.ppp.pppDevice, "/dev/p");
    EXPECT_EQ(options.ppp.netClassFolder, "/sys/n");
    EXPECT_EQ(options.dns.resolverFile, "/r");
    EXPECT_EQ(options.dns.stateFolder, "/s");
    EXPECT_EQ(options.serviceBus, "unix:path=/b");
}

TEST(HelperOptions, MistakesAreNamed)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    // Covers a missing value, a word, a negative number and 86400001, one millisecond over a day,
    // then an unknown option, whose message lists every known one.
    const Case cases[] = {
        {{"--pppd"}, "--pppd needs a value"},
        {{"--idle-ms"}, "--idle-ms needs a value"},
        {{"--idle-ms", "soon"}, "--idle-ms takes milliseconds"},
        {{"--idle-ms", "-1"}, "--idle-ms takes milliseconds"},
        {{"--idle-ms", "86400001"}, "--idle-ms takes milliseconds"},
        {{"--verbose"},
         "unknown option --verbose (known: --no-polkit, --idle-ms N, --group NAME, --pppd PATH, "
         "--pptp PATH, --xl2tpd PATH, --l2tp-folder FOLDER, --ppp-device PATH, --net-class "
         "FOLDER, --resolv-conf PATH, --dns-state FOLDER, --service-bus ADDRESS)"},
    };
    for (const Case& c : cases) {
        // The first argument names the case in failure output; every case has at least one.
        SCOPED_TRACE(c.args.front());
        // Fresh options and message per case, so nothing left by one case can satisfy the next.
        HelperOptions options;
        std::string message;
        EXPECT_FALSE(parse(c.args, options, message));
        EXPECT_EQ(message, c.message);
    }
}

} // namespace
} // namespace qv::helper
