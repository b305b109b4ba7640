// SPDX-License-Identifier: GPL-3.0-or-later
// The seed file: what it accepts, and that a faulty seed names its line instead of starting a
// service with half its data.
#include "server/seed.h"

#include <gtest/gtest.h>

using namespace qv::server;

// Checks that parseSeed reads a seed text with every section kind, and that any faulty seed throws
// a runtime_error naming the offending line or the rule broken. parseSeed takes the text and a day
// number for today; a relative expiry such as +2 is counted from that day, while an absolute date
// passes through unchanged. parseDate turns a date string into that day number, and formatDate
// turns a day number back into a date string.
TEST(Seed, ReadsEveryKindOfRecord)
{
    long today = 0;
    // ASSERT rather than EXPECT, so a failed parse stops the test before parseSeed is handed a
    // meaningless day zero.
    ASSERT_TRUE(parseDate("2026-12-12", today));
    // The second area line leaves its English name, percentage and count empty and is still
    // accepted; the non-ASCII area and line names check that UTF-8 text survives parsing.
    const Seed seed = parseSeed("# comment\n"
                                "[service]\n"
                                "bypass_ip = 203.0.113.80\n"
                                "registration = closed\n"
                                "[account]\nname = a\npassword = p\nexpires = +2\ncomputers = 3\n"
                                "[account]\nname = b\npassword = q\nstate = useup\n"
                                "expires = 2020-02-29\n"
                                "[card]\nnumber = 1\npassword = 2\ndays = 7\nexpired = yes\n"
                                "[area]\nname = 华东\nname_en = East\n"
                                "line = 上海 | Shanghai | 10.0.0.1 | 98% | 2\n"
                                "line = x |  | host.example | | \n",
                                today);
    EXPECT_EQ(seed.values.bypassIp, "203.0.113.80");
    EXPECT_FALSE(seed.values.registrationOpen);
    ASSERT_EQ(seed.accounts.size(), 2u);
    // "+2" counted from the parsed 2026-12-12 gives 2026-12-14.
    EXPECT_EQ(seed.accounts[0].expires, "2026-12-14");
    EXPECT_EQ(seed.accounts[0].computers, 3);
    EXPECT_EQ(seed.accounts[1].state, "useup");
    // A real leap day is accepted as written; 2026-02-30 is refused in the fault table below.
    EXPECT_EQ(seed.accounts[1].expires, "2020-02-29");
    ASSERT_EQ(seed.cards.size(), 1u);
    EXPECT_TRUE(seed.cards[0].expired);
    ASSERT_EQ(seed.areas.size(), 1u);
    ASSERT_EQ(seed.areas[0].lines.size(), 2u);
    EXPECT_EQ(seed.areas[0].lines[0].server, "10.0.0.1");
    EXPECT_EQ(seed.areas[0].lines[1].nameEn, "");
    // formatDate inverts parseDate: the day number one less than 2026-12-12 prints as 2026-12-11.
    EXPECT_EQ(formatDate(today - 1), "2026-12-11");
}

TEST(Seed, RefusesFaultsWithTheirLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Field-level faults expect "seed line N", counted from 1. The incomplete account and the
    // bracketed area name expect the rule's wording instead of a line.
    const Case cases[] = {
        {"[service]\nbogus = 1\n", "seed line 2"},
        {"[nonsense]\n", "seed line 1"},
        {"name = x\n", "seed line 1"},
        {"[account]\nname = a\npassword = p\nstate = frozen\n", "seed line 4"},
        {"[account]\nname = a\npassword = p\nexpires = 2026-02-30\n", "seed line 4"},
        {"[account]\nname = a\npassword = p\ncomputers = 0\n", "seed line 4"},
        {"[account]\nname = a\n", "needs a name and a password"},
        {"[area]\nname = A\nline = a=b | | 10.0.0.1 | 1% | 2\n", "seed line 3"},
        {"[area]\nname = A\nline = a | | 10.0.0.1 | 1% \n", "seed line 3"},
        {"[area]\nname = [A]\n", "every area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Today is 0 because no case uses a relative expiry.
            parseSeed(c.text, 0);
            // Reached only when parseSeed returns normally; an exception other than runtime_error
            // escapes the try and fails the test anyway.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
