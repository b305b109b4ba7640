// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace qv::server {

// Values the net check hands out, and switches of the service.
struct ServiceValues
{
    std::string publicIp = "auto"; // "auto": the address the request came from
    std::string bypassIp;
    std::string latestVersion = "8.5";
    std::string updateMode = "1";
    std::string serviceHost; // empty: the first listening address
    std::string downloadUrl;
    std::string rotation = "2";
    bool registrationOpen = true;
    int trialDays = 1;
};

struct SeedAccount
{
    std::string name;
    std::string password;
    std::string state = "ok"; // ok, expire, useup
    std::string expires;      // YYYY-MM-DD, resolved at load
    int computers = 1;
};

struct SeedCard
{
    std::string number;
    std::string password;
    int days = 30;
    bool expired = false;
};

struct Line
{
    std::string name;
    std::string nameEn; // empty: the Chinese name in every language
    std::string server; // host name or dotted address, plain
    std::string rate;
    std::string mark;
};

struct Area
{
    std::string name;
    std::string nameEn;
    std::vector<Line> lines;
};

struct Seed
{
    ServiceValues values;
    std::vector<SeedAccount> accounts;
    std::vector<SeedCard> cards;
    std::vector<Area> areas;
};

// Reads a seed text. Dates are YYYY-MM-DD or +N / -N days from `today` (days since 1970-01-01).
// Throws std::runtime_error naming the line of the first fault.
Seed parseSeed(const std::string& text, long today);
Seed loadSeed(const std::string& path, long today);

// Calendar helpers on days since 1970-01-01 (UTC).
std::string formatDate(long days);
// Returns false when the text is not a valid YYYY-MM-DD date.
bool parseDate(const std::string& text, long& days);

} // namespace qv::server
