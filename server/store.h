// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/seed.h"

#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace qv::server {

struct Account
{
    std::string name;
    std::string password;
    std::string state;
    std::string expires;
    int computers = 1;
    bool trial = false; // registered here and never topped up
};

struct Registration
{
    std::string name;
    std::string password;
    std::string trueName;
    std::string mobile;
    std::string email;
    std::string qq;
    std::string address;
    std::string userSid;
    std::string expires;
};

enum class RegisterResult
{
    Done,
    NameTaken
};
enum class TopUpResult
{
    Done,
    WrongAccount,
    WrongCard,
    CardExpired
};

// The accounts and prepaid cards in SQLite. Every change is one transaction in a database in
// write-ahead-log mode with full syncs, so a process killed in the middle of a write leaves
// either the old or the new state. One connection, used by one thread at a time.
class Store final
{
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Adds the seed's accounts and cards that the database does not hold yet; what is stored
    // (registrations, top-ups, changed passwords, used cards) is kept.
    void importSeed(const Seed& seed);

    std::optional<Account> account(const std::string& name);
    RegisterResult registerAccount(const Registration& r);
    // Adds the card's days to the account (from today when it has already run out), marks the
    // card used and makes the account a valid full account.
    TopUpResult topUp(const std::string& name, const std::string& password, const std::string& card,
                      const std::string& cardPassword, long today);
    // False when the name and old password do not match an account.
    bool changePassword(const std::string& name, const std::string& oldPassword,
                        const std::string& newPassword);

private:
    void exec(const char* sql);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

} // namespace qv::server
