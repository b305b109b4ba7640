// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// What a simulated dial of one server does.
struct SimBehaviour
{
    enum class Outcome
    {
        Connect,  // comes up after afterMs, and drops dropAfterMs later when that is set
        Fail,     // ends with error after afterMs
        NoAnswer, // stays at "connecting to the server" for ever
    };
    Outcome outcome = Outcome::Connect;
    int error = 0;
    std::int64_t afterMs = 2000;
    std::int64_t dropAfterMs = -1; // below 0: never drops
    std::uint32_t sentPerSecond = 3000;
    std::uint32_t receivedPerSecond = 40000;
    std::string clientAddress; // empty: one from 10.77.0.0/16 per dial

    bool operator==(const SimBehaviour&) const = default;
};

// Behaviour per server address, read from a text of rules, one per line, the first matching
// rule winning (a server no rule matches connects after 2 s):
//
//   # comment
//   PATTERN connect  [after=SECONDS] [drop=SECONDS] [up=BYTES] [down=BYTES] [address=A.B.C.D]
//   PATTERN fail CODE [after=SECONDS]
//   PATTERN noanswer
//
// PATTERN is matched against the whole server address without regard to letter case; "*"
// stands for any run of characters and "?" for one. SECONDS may have a fraction ("0.5"); up
// and down are bytes per second sent and received while connected; CODE lies from 602 to 1000.
class SimScenario
{
public:
    struct Rule
    {
        std::string pattern;
        SimBehaviour behaviour;
    };

    static Result<SimScenario> parse(std::string_view text);
    static Result<SimScenario> load(const std::string& path);
    // The rules of the demonstration (see builtInText()).
    static SimScenario builtIn();
    static std::string_view builtInText();

    const SimBehaviour& behaviourFor(std::string_view server) const;
    const std::vector<Rule>& rules() const { return m_rules; }

private:
    std::vector<Rule> m_rules;
    SimBehaviour m_fallback;
};

// "*" and "?" wildcards over the whole text, letter case ignored (ASCII).
bool wildcardMatch(std::string_view pattern, std::string_view text);

} // namespace qv::platform
