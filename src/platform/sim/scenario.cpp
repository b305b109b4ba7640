// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace qv::platform {

namespace {

// Rules are tried top to bottom and the closing "*" matches every server, so with this text the
// fallback behaviour is never reached and a rule added below it would never apply.
constexpr std::string_view kBuiltIn =
    R"(# Simulated servers of the demonstration. The last part of the server address decides:
# an address ending in .91 (or a name starting with "auth-fail.") is refused with 691,
# .92 ("no-answer.") never answers, .93 ("unreachable.") fails with 800 after 4 s,
# .94 ("drop.") connects and drops after 40 s; every other server connects after 2 s.
*.91            fail 691 after=2
auth-fail.*     fail 691 after=2
*.92            noanswer
no-answer.*     noanswer
*.93            fail 800 after=4
unreachable.*   fail 800 after=4
*.94            connect after=2 drop=40
drop.*          connect after=2 drop=40
# The bundled service's demonstration lines: Nanjing Telecom 01 is refused, Xiamen Telecom 01
# never answers, Beijing BGP is unreachable, Chongqing Unicom 01 drops; the rest connect.
10.86.1.31      fail 691 after=2
10.86.2.31      noanswer
10.86.3.31      fail 800 after=4
10.86.4.21      connect after=2 drop=40
*               connect after=2
)";

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Splits on any whitespace, collapsing runs; a blank line gives no words.
std::vector<std::string> words(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        if (i > start) {
            out.emplace_back(line.substr(start, i - start));
        }
    }
    return out;
}

// std::from_chars takes no sign or leading blanks and the whole text must be consumed, so "12"
// passes but "+12", "12s" or a value beyond 64 bits fails.
bool parseUnsigned(std::string_view text, std::uint64_t& out)
{
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Seconds with an optional fraction of up to three digits, as milliseconds.
bool parseSeconds(std::string_view text, std::int64_t& ms)
{
    // Example: "1.5" gives whole 1 and fraction 5, padded to 500, so 1500 ms; "2" gives 2000 ms.
    // ".5" (no whole part) and "1." (empty fraction) are rejected.
    const auto dot = text.find('.');
    std::uint64_t whole = 0;
    // Capping the whole part at a year of seconds keeps whole * 1000 + fraction well inside int64.
    if (!parseUnsigned(text.substr(0, dot), whole) || whole > 86400ULL * 365) {
        return false;
    }
    std::uint64_t fraction = 0;
    if (dot != std::string_view::npos) {
        std::string digits(text.substr(dot + 1));
        if (digits.empty() || digits.size() > 3 || !parseUnsigned(digits, fraction)) {
            return false;
        }
        while (digits.size() < 3) {
            digits += '0';
            fraction *= 10;
        }
    }
    ms = static_cast<std::int64_t>(whole * 1000 + fraction);
    return true;
}

bool isDottedQuad(std::string_view text)
{
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        std::uint64_t v = 0;
        if (i == start || i - start > 3 || !parseUnsigned(text.substr(start, i - start), v) ||
            v > 255) {
            return false;
        }
        ++parts;
        if (i == text.size()) {
            return parts == 4;
        }
        if (text[i] != '.' || parts == 4) {
            return false;
        }
        ++i;
    }
}

Error lineError(int number, const std::string& what)
{
    // The number counts from 1 and includes blank and comment lines, so it matches the line in an
    // editor.
    return Error{EINVAL, "scenario line " + std::to_string(number) + ": " + what};
}

} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view text)
{
    // Greedy match with one back-tracking point, enough for "*" and "?".
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    // mark is where the last "*" is assumed to stop; on a mismatch the pattern resumes after the
    // star, which swallows one more character. Example: "a*c" against "abxc": after "a", "b" and
    // "x" fail against "c" and are absorbed by the star, then "c" matches.
    std::size_t mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

Result<SimScenario> SimScenario::parse(std::string_view text)
{
    SimScenario scenario;
    int number = 0;
    std::size_t pos = 0;
    // pos may reach text.size() so a last line without newline is still read; the breaks where end
    // equals text.size() stop before pos runs past the end. Empty text yields no rules, so every
    // server gets the fallback.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        // Everything from "#" on is comment, so a pattern cannot contain "#".
        if (const auto hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const auto w = words(line);
        if (w.empty()) {
            if (end == text.size()) {
                break;
            }
            continue;
        }
        if (w.size() < 2) {
            return lineError(number, "a pattern needs an outcome (connect, fail or noanswer)");
        }
        Rule rule;
        rule.pattern = w[0];
        std::size_t next = 2;
        const std::string outcome = w[1];
        if (outcome == "connect") {
            rule.behaviour.outcome = SimBehaviour::Outcome::Connect;
        } else if (outcome == "noanswer") {
            rule.behaviour.outcome = SimBehaviour::Outcome::NoAnswer;
        } else if (outcome == "fail") {
            rule.behaviour.outcome = SimBehaviour::Outcome::Fail;
            std::uint64_t code = 0;
            if (w.size() < 3 || !parseUnsigned(w[2], code) || code < 602 || code > 1000) {
                return lineError(number, "fail needs an error code from 602 to 1000");
            }
            rule.behaviour.error = static_cast<int>(code);
            next = 3;
        } else {
            return lineError(number, "unknown outcome \"" + outcome + "\"");
        }
        // Options may repeat, the last one winning; after fits every outcome, the others only
        // connect.
        for (; next < w.size(); ++next) {
            const auto eq = w[next].find('=');
            if (eq == std::string::npos) {
                return lineError(number, "expected key=value, found \"" + w[next] + "\"");
            }
            const std::string key = w[next].substr(0, eq);
            const std::string value = w[next].substr(eq + 1);
            auto& b = rule.behaviour;
            std::uint64_t n = 0;
            bool good = true;
            if (key == "after") {
                good = parseSeconds(value, b.afterMs);
            } else if (key == "drop" && b.outcome == SimBehaviour::Outcome::Connect) {
                good = parseSeconds(value, b.dropAfterMs);
            } else if ((key == "up" || key == "down") &&
                       b.outcome == SimBehaviour::Outcome::Connect) {
                good = parseUnsigned(value, n) && n <= 0xffffffffULL;
                (key == "up" ? b.sentPerSecond : b.receivedPerSecond) =
                    static_cast<std::uint32_t>(n);
            } else if (key == "address" && b.outcome == SimBehaviour::Outcome::Connect) {
                good = isDottedQuad(value);
                // An invalid address is stored but parse then returns an error, so it never
                // reaches a rule.
                b.clientAddress = value;
            } else {
                return lineError(number, "\"" + key + "\" does not fit \"" + outcome + "\"");
            }
            if (!good) {
                return lineError(number, "bad value for " + key + ": \"" + value + "\"");
            }
        }
        scenario.m_rules.push_back(std::move(rule));
        if (end == text.size()) {
            break;
        }
    }
    return scenario;
}

Result<SimScenario> SimScenario::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Error{ENOENT, "cannot read the scenario file " + path};
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = parse(text.str());
    if (!parsed) {
        // Keeps the parse error's code and prefixes the message with the path.
        return Error{parsed.error().code, path + ": " + parsed.error().message};
    }
    return parsed;
}

std::string_view SimScenario::builtInText()
{
    return kBuiltIn;
}

SimScenario SimScenario::builtIn()
{
    // value() relies on the built-in text always being valid rule text.
    return parse(kBuiltIn).value();
}

const SimBehaviour& SimScenario::behaviourFor(std::string_view server) const
{
    // The first rule matching the whole address wins; the returned reference lives as long as this
    // scenario.
    for (const auto& rule : m_rules) {
        if (wildcardMatch(rule.pattern, server)) {
            return rule.behaviour;
        }
    }
    return m_fallback;
}

} // namespace qv::platform
