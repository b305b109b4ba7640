// SPDX-License-Identifier: GPL-3.0-or-later
// Skips a test that cannot run on this machine for lack of a right or a facility (root, network
// namespaces, ICMP sockets, the message bus, a display server, a program the tests drive), and
// says why:
//
//     if (::geteuid() != 0) {
//         QV_SKIP_FOR_LACK() << "needs root to make a network namespace";
//     }
//
// Where every test must run (QV_NO_SKIPS=1, which scripts/test sets for CI running as root), the
// same reason fails the test instead, so that a run cannot pass with a suite left out.
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace qv::test {

inline bool skipsAllowed()
{
    const char* noSkips = std::getenv("QV_NO_SKIPS");
    return noSkips == nullptr || std::strcmp(noSkips, "1") != 0;
}

inline ::testing::TestPartResult::Type lackResult()
{
    return skipsAllowed() ? ::testing::TestPartResult::kSkip
                          : ::testing::TestPartResult::kFatalFailure;
}

inline const char* lackPrefix()
{
    return skipsAllowed() ? "" : "QV_NO_SKIPS=1: this test may not skip, and cannot run here:";
}

} // namespace qv::test

// Used as GTEST_SKIP() is: in a void function, followed by the reason.
#define QV_SKIP_FOR_LACK()                                                                         \
    return ::testing::internal::AssertHelper(::qv::test::lackResult(), __FILE__, __LINE__,         \
                                             ::qv::test::lackPrefix()) = ::testing::Message()
