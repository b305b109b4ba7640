// SPDX-License-Identifier: GPL-3.0-or-later
// The seed file: a plain text in sections. "[service]" holds the net-check values and switches;
// each "[account]", "[card]" and "[area]" section adds one record. Lines are "key = value";
// empty lines and lines starting with '#' or ';' are skipped. An area lists its lines as
// "line = name | English name | server | online rate | mark".
#include "server/seed.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::server {

namespace {

// Strips spaces, tabs, CR and LF from both ends; an all-blank string becomes empty. The CR case
// matters for files with CRLF line ends, because getline leaves the '\r' on each line.
std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Splits at every '|' and trims each part. Empty parts are kept, so "a||b" gives three parts, and
// a text with no bar gives one.
std::vector<std::string> splitBar(const std::string& s)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto bar = s.find('|', start);
        // When no bar is left, npos is passed as the length, which takes the rest of the string.
        parts.push_back(trim(s.substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos) {
            return parts;
        }
        start = bar + 1;
    }
}

// Accepts only a whole decimal integer that fills the string. "12x", " 12", "" and values outside
// int range fail, and so does "+5", because from_chars takes no plus sign.
bool toInt(const std::string& s, int& out)
{
    const auto* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Names end up as keys of the line catalogue: they must not break its lines.
bool fitsCatalogue(const std::string& name)
{
    return !name.empty() && name.find_first_of("=\r\n[]") == std::string::npos && name[0] != ';';
}

} // namespace

// Turns days since 1970-01-01 into "YYYY-MM-DD" through the civil calendar of <chrono>. For
// example, 0 gives "1970-01-01" and 365 gives "1971-01-01"; negative days give earlier dates.
std::string formatDate(long days)
{
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

// The layout is checked first (exactly ten characters, dashes at positions 4 and 7), then the
// calendar. "2024-02-30" passes the layout but fails ok().
bool parseDate(const std::string& text, long& days)
{
    int y = 0;
    int m = 0;
    int d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !toInt(text.substr(0, 4), y) ||
        !toInt(text.substr(5, 2), m) || !toInt(text.substr(8, 2), d)) {
        return false;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{y},
                                          std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) {
        return false;
    }
    // The count of days since the epoch, so "1970-01-02" gives 1.
    days = std::chrono::sys_days{ymd}.time_since_epoch().count();
    return true;
}

// Reads line by line and remembers the current section. Each record header appends an empty
// record, and later keys fill the last record appended. After the loop, required fields and names
// are checked and missing expiry dates are filled in.
Seed parseSeed(const std::string& text, long today)
{
    Seed seed;
    std::istringstream in(text);
    std::string raw;
    std::string section;
    int lineNo = 0;
    // Throws std::runtime_error carrying the 1-based line number; it never returns, so nothing
    // after a call to it runs for that line.
    auto fail = [&lineNo](const std::string& why) {
        throw std::runtime_error("seed line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        // Only a line that both starts with '[' and ends with ']' is a header. "[account" is
        // treated as a key line and then fails for lacking '='.
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            if (section == "account") {
                seed.accounts.emplace_back();
            } else if (section == "card") {
                seed.cards.emplace_back();
            } else if (section == "area") {
                seed.areas.emplace_back();
            } else if (section != "service") {
                fail("unknown section [" + section + "]");
            }
            continue;
        }
        // The split is at the first '=', so a value may itself contain '='.
        const auto eq = line.find('=');
        if (eq == std::string::npos || section.empty()) {
            fail("expected key = value inside a section");
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (section == "service") {
            auto& v = seed.values;
            if (key == "public_ip") {
                v.publicIp = value;
            } else if (key == "bypass_ip") {
                v.bypassIp = value;
            } else if (key == "latest_version") {
                v.latestVersion = value;
            } else if (key == "update_mode") {
                v.updateMode = value;
            } else if (key == "service_host") {
                v.serviceHost = value;
            } else if (key == "download_url") {
                v.downloadUrl = value;
            } else if (key == "rotation") {
                v.rotation = value;
            } else if (key == "registration") {
                if (value != "open" && value != "closed") {
                    fail("registration is open or closed");
                }
                // Only "open" and "closed" are accepted, compared case-sensitively.
                v.registrationOpen = value == "open";
            } else if (key == "trial_days") {
                if (!toInt(value, v.trialDays) || v.trialDays < 0) {
                    fail("trial_days is a whole number");
                }
            } else {
                fail("unknown key " + key);
            }
        } else if (section == "account") {
            auto& a = seed.accounts.back();
            if (key == "name") {
                a.name = value;
            } else if (key == "password") {
                a.password = value;
            } else if (key == "state") {
                if (value != "ok" && value != "expire" && value != "useup") {
                    fail("state is ok, expire or useup");
                }
                a.state = value;
            } else if (key == "expires") {
                long days = 0;
                int offset = 0;
                // "+30" and "-30" are offsets from today. The '+' is cut off because toInt rejects
                // it; with today at 20000, "+30" gives day 20030. A bare "30" is neither an offset
                // nor a date, so it fails.
                if ((value.starts_with('+') || value.starts_with('-')) &&
                    toInt(value.substr(value[0] == '+' ? 1 : 0), offset)) {
                    days = today + offset;
                } else if (!parseDate(value, days)) {
                    fail("expires is YYYY-MM-DD or +N / -N days");
                }
                // Both forms end up stored as "YYYY-MM-DD", so later readers only ever parse the
                // full date layout.
                a.expires = formatDate(days);
            } else if (key == "computers") {
                if (!toInt(value, a.computers) || a.computers < 1) {
                    fail("computers is a whole number of at least 1");
                }
            } else {
                fail("unknown key " + key);
            }
        } else if (section == "card") {
            auto& c = seed.cards.back();
            if (key == "number") {
                c.number = value;
            } else if (key == "password") {
                c.password = value;
            } else if (key == "days") {
                if (!toInt(value, c.days) || c.days < 1) {
                    fail("days is a whole number of at least 1");
                }
            } else if (key == "expired") {
                if (value != "yes" && value != "no") {
                    fail("expired is yes or no");
                }
                c.expired = value == "yes";
            } else {
                fail("unknown key " + key);
            }
        } else {
            auto& area = seed.areas.back();
            if (key == "name") {
                area.name = value;
            } else if (key == "name_en") {
                area.nameEn = value;
            } else if (key == "line") {
                const auto parts = splitBar(value);
                if (parts.size() != 5) {
                    fail("line = name | English name | server | online rate | mark");
                }
                Line l{parts[0], parts[1], parts[2], parts[3], parts[4]};
                // Rate and mark may be empty but must not contain ',', because the line list joins
                // server, rate and mark with commas. The English name is only checked when one is
                // given.
                if (!fitsCatalogue(l.name) || (!l.nameEn.empty() && !fitsCatalogue(l.nameEn)) ||
                    l.server.empty() || l.rate.find(',') != std::string::npos ||
                    l.mark.find(',') != std::string::npos) {
                    fail("a line needs a name without = [ ], a server, and no ',' in rate or mark");
                }
                area.lines.push_back(std::move(l));
            } else {
                fail("unknown key " + key);
            }
        }
    }
    // These checks run after the whole text is read, so their errors carry no line number.
    for (const auto& a : seed.accounts) {
        if (a.name.empty() || a.password.empty()) {
            throw std::runtime_error("seed: every account needs a name and a password");
        }
    }
    for (auto& a : seed.accounts) {
        if (a.expires.empty()) {
            // An account with no expiry date gets one 365 days after today.
            a.expires = formatDate(today + 365);
        }
    }
    for (const auto& c : seed.cards) {
        if (c.number.empty() || c.password.empty()) {
            throw std::runtime_error("seed: every card needs a number and a password");
        }
    }
    for (const auto& area : seed.areas) {
        if (!fitsCatalogue(area.name) || (!area.nameEn.empty() && !fitsCatalogue(area.nameEn))) {
            throw std::runtime_error("seed: every area needs a name without = [ ]");
        }
    }
    return seed;
}

Seed loadSeed(const std::string& path, long today)
{
    // Binary mode keeps the bytes as they are; trim removes the CR of CRLF line ends later.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the seed file " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseSeed(text.str(), today);
}

} // namespace qv::server
