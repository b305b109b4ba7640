// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/store.h"

#include <sqlite3.h>
#include <stdexcept>

namespace qv::server {

namespace {

// One prepared statement, finalised when it goes out of scope.
class Statement final
{
public:
    // Prepares the SQL text up to its terminating NUL (length -1); on failure it throws with the
    // connection's message, and the destructor does not run because the object was never built.
    Statement(sqlite3* db, const char* sql)
      : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
        }
    }
    // Finalising also releases the statement's hold on the database, which is why each Statement
    // is scoped to a block or one loop pass.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary string, such as
        // formatDate's result in topUp, may die before step() runs.
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, long long value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    // True while a row is available.
    bool step()
    {
        // SQLITE_BUSY after the busy timeout, constraint failures and every other error throw
        // here. Only ROW and DONE come back as true and false.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(m_db));
    }
    // Runs a statement that returns no rows; returns the SQLite result code.
    int run() { return sqlite3_step(m_stmt); }
    std::string text(int column) const
    {
        // The text pointer is fetched before the byte count, the order SQLite documents. A NULL
        // column reads as an empty string, so an unused card's used_by is empty.
        const auto* p = sqlite3_column_text(m_stmt, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }
    // A NULL column reads as 0.
    long long integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    // Turns a failed bind, such as an index with no matching ?N in the SQL, into an exception.
    void check(int rc)
    {
        if (rc != SQLITE_OK) {
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(m_db));
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception or without commit().
class Transaction final
{
public:
    // BEGIN IMMEDIATE takes the write lock at the start, so a competing writer waits on the busy
    // timeout here instead of failing halfway through the transaction.
    explicit Transaction(sqlite3* db)
      : m_db(db)
    {
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
        }
    }
    // The rollback's result is ignored because a destructor must not throw. It undoes everything
    // since BEGIN, including the early returns in topUp.
    ~Transaction()
    {
        if (!m_done) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // m_done is set only after COMMIT succeeds. A failed COMMIT throws and leaves the rollback to
    // the destructor.
    void commit()
    {
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(m_db));
        }
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace

Store::Store(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails; the handle is null only when
        // memory ran out. It is closed here because the destructor will not run.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open the database " + path + ": " + why);
    }
    try {
        // Locks held by other connections are retried for up to 5000 ms before a statement reports
        // SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS accounts ("
             " name TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL,"
             " state TEXT NOT NULL, expires TEXT NOT NULL, computers INTEGER NOT NULL,"
             " true_name TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '',"
             " email TEXT NOT NULL DEFAULT '', qq TEXT NOT NULL DEFAULT '',"
             " address TEXT NOT NULL DEFAULT '', usersid TEXT NOT NULL DEFAULT '',"
             " registered INTEGER NOT NULL DEFAULT 0, trial INTEGER NOT NULL DEFAULT 0)");
        // Databases made before trial accounts were told apart get the column.
        bool hasTrial = false;
        {
            // Lists one row per column of accounts. The enclosing block finalises this statement
            // before ALTER TABLE changes the table.
            Statement st(m_db, "SELECT name FROM pragma_table_info('accounts')");
            while (st.step()) {
                hasTrial = hasTrial || st.text(0) == "trial";
            }
        }
        if (!hasTrial) {
            // The default of 0 marks every row already stored as a full account.
            exec("ALTER TABLE accounts ADD COLUMN trial INTEGER NOT NULL DEFAULT 0");
        }
        exec("CREATE TABLE IF NOT EXISTS cards ("
             " number TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL,"
             " days INTEGER NOT NULL, expired INTEGER NOT NULL, used_by TEXT)");
    } catch (...) {
        // The constructor is throwing, so ~Store will not close the connection; it is closed here
        // and the error passed on.
        sqlite3_close(m_db);
        throw;
    }
}

Store::~Store()
{
    sqlite3_close(m_db);
}

void Store::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the message, so it is copied first and then released with sqlite3_free.
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("database: " + why);
    }
}

void Store::importSeed(const Seed& seed)
{
    std::lock_guard lock(m_mutex);
    // All seed rows go in under one transaction, so a failure partway rolls back every insert.
    // INSERT OR IGNORE skips any name or card number already stored, which keeps stored values.
    Transaction tx(m_db);
    for (const auto& a : seed.accounts) {
        Statement st(m_db, "INSERT OR IGNORE INTO accounts (name, password, state, expires, "
                           "computers) VALUES (?1, ?2, ?3, ?4, ?5)");
        st.bind(1, a.name).bind(2, a.password).bind(3, a.state).bind(4, a.expires);
        st.bind(5, static_cast<long long>(a.computers));
        st.step();
    }
    for (const auto& c : seed.cards) {
        Statement st(m_db, "INSERT OR IGNORE INTO cards (number, password, days, expired) "
                           "VALUES (?1, ?2, ?3, ?4)");
        st.bind(1, c.number).bind(2, c.password).bind(3, static_cast<long long>(c.days));
        st.bind(4, c.expired ? 1LL : 0LL);
        st.step();
    }
    tx.commit();
}

std::optional<Account> Store::account(const std::string& name)
{
    // This mutex serialises every use of the single connection across the service's threads.
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "SELECT name, password, state, expires, computers, trial FROM accounts "
                       "WHERE name = ?1");
    st.bind(1, name);
    if (!st.step()) {
        return std::nullopt;
    }
    Account a;
    a.name = st.text(0);
    a.password = st.text(1);
    a.state = st.text(2);
    a.expires = st.text(3);
    a.computers = static_cast<int>(st.integer(4));
    // Any nonzero value counts as trial.
    a.trial = st.integer(5) != 0;
    return a;
}

RegisterResult Store::registerAccount(const Registration& r)
{
    std::lock_guard lock(m_mutex);
    // A new account starts as state 'ok', one computer, registered and trial. As a single
    // statement it commits on its own without a Transaction.
    Statement st(m_db, "INSERT INTO accounts (name, password, state, expires, computers, "
                       "true_name, mobile, email, qq, address, usersid, registered, trial) "
                       "VALUES (?1, ?2, 'ok', ?3, 1, ?4, ?5, ?6, ?7, ?8, ?9, 1, 1)");
    st.bind(1, r.name).bind(2, r.password).bind(3, r.expires).bind(4, r.trueName);
    st.bind(5, r.mobile).bind(6, r.email).bind(7, r.qq).bind(8, r.address).bind(9, r.userSid);
    const int rc = st.run();
    // A duplicate primary key, meaning the name already exists, reports NameTaken instead of
    // throwing.
    if (rc == SQLITE_CONSTRAINT) {
        return RegisterResult::NameTaken;
    }
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(m_db));
    }
    return RegisterResult::Done;
}

TopUpResult Store::topUp(const std::string& name, const std::string& password,
                         const std::string& card, const std::string& cardPassword, long today)
{
    std::lock_guard lock(m_mutex);
    // The account check, card check and both updates run in one transaction, so a card cannot be
    // spent twice. Each early return rolls back, and nothing has been written by then.
    Transaction tx(m_db);
    std::string expires;
    {
        Statement st(m_db, "SELECT password, expires FROM accounts WHERE name = ?1");
        st.bind(1, name);
        // A missing account and a wrong password give the same answer. The card is not looked at
        // until the account passes.
        if (!st.step() || st.text(0) != password) {
            return TopUpResult::WrongAccount;
        }
        expires = st.text(1);
    }
    long long days = 0;
    {
        Statement st(m_db, "SELECT password, days, expired, used_by FROM cards WHERE number = ?1");
        st.bind(1, card);
        // An unknown card, a wrong card password and a card already used all report WrongCard. The
        // expiry test comes after, so an expired card that is also used still reports WrongCard.
        if (!st.step() || st.text(0) != cardPassword || !st.text(3).empty()) {
            return TopUpResult::WrongCard;
        }
        if (st.integer(2) != 0) {
            return TopUpResult::CardExpired;
        }
        days = st.integer(1);
    }
    // The days count from the later of today and the current expiry. Example with today 100 and a
    // 30-day card: expiry 130 becomes 160, while expiry 90 becomes 130. An expiry that parseDate
    // rejects counts from today.
    long from = today;
    long current = 0;
    if (parseDate(expires, current) && current > today) {
        from = current;
    }
    {
        // Any previous state is replaced by 'ok' and trial is cleared.
        Statement st(m_db,
                     "UPDATE accounts SET expires = ?1, state = 'ok', trial = 0 WHERE name = ?2");
        st.bind(1, formatDate(from + static_cast<long>(days))).bind(2, name);
        st.step();
    }
    {
        // Recording the account name makes the used_by test above refuse this card from now on.
        Statement st(m_db, "UPDATE cards SET used_by = ?1 WHERE number = ?2");
        st.bind(1, name).bind(2, card);
        st.step();
    }
    tx.commit();
    return TopUpResult::Done;
}

bool Store::changePassword(const std::string& name, const std::string& oldPassword,
                           const std::string& newPassword)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, "UPDATE accounts SET password = ?1 WHERE name = ?2 AND password = ?3");
    st.bind(1, newPassword).bind(2, name).bind(3, oldPassword);
    st.step();
    // sqlite3_changes counts the rows matched by this UPDATE on this connection and is read while
    // the lock is still held. A new password equal to the old one still counts 1.
    return sqlite3_changes(m_db) == 1;
}

} // namespace qv::server
