// A thin layer over SQLite: one function per library call the program makes, each turning a
// failing result into SQLite::Error, and owning holders for connections and statements.
// Connections are opened in SQLite's serialized mode, so one connection may serve several
// threads as long as each uses its own statements.
#pragma once

#include "foundation/core/ExceptionPL.h"
#include "foundation/files/FileLocation.h"
#include "foundation/time/Duration.h"

#include <cstdint>
#include <memory>
#include <sqlite3.h>

namespace SQLite {

// The library's message followed by " (SQLite error <primary>-<extended>)".
class Error : public ExceptionPL {
public:
    Error(std::uint32_t code, TextRange message);
    // `failure` with what it concerns after its text, in parentheses ("... (the database
    // \"...\")"), the code unchanged.
    Error(const Error& failure, TextRange subject);
    std::uint32_t Code() const noexcept { return code_; }

private:
    std::uint32_t code_;
};

void Close(sqlite3* connection);
void Finalize(sqlite3_stmt* statement) noexcept;

struct ConnectionCloser {
    void operator()(sqlite3* connection) const noexcept;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { Finalize(statement); }
};
using ConnectionHolder = std::unique_ptr<sqlite3, ConnectionCloser>;
using StatementHolder = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Holds the connection's own lock for its lifetime, so that a sequence of this thread's calls
// runs with no other thread's call on the connection in between (a transaction, whose state all
// users of the connection would see). The lock is recursive: the calls made meanwhile take it too.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* connection) noexcept : mutex_(sqlite3_db_mutex(connection)) {
        sqlite3_mutex_enter(mutex_);
    }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// Throws SQLite::Error with the connection's latest message unless `code` is 0.
void Check(int code, sqlite3* connection);
sqlite3* CheckStatement(int code, sqlite3_stmt* statement);

ConnectionHolder Open(const char* path);
ConnectionHolder OpenReadOnly(const char* path);
// `readOnly` 1 opens read-only, anything else read-write (created when missing); the busy
// time-out is whole milliseconds, or without limit for the infinite duration.
ConnectionHolder OpenDatabase(const FileLocation& location, int readOnly, Duration busyTimeout);
void BusyTimeout(sqlite3* connection, int milliseconds);
// sqlite3_busy_handler: `handler` (argument, how often it was called for this wait) says whether
// to try again (non-zero) or to fail with SQLITE_BUSY (0). It replaces the busy time-out.
void BusyHandler(sqlite3* connection, int (*handler)(void*, int), void* argument);
// The busy time-out that OpenDatabase sets for a duration.
int BusyTimeoutMilliseconds(Duration busyTimeout) noexcept;

void Exec(sqlite3* connection, const char* sql, int (*rowCallback)(void*, int, char**, char**),
          void* callbackArgument);
StatementHolder Prepare(sqlite3* connection, const char* sql, int length = -1);
void BindInt64(sqlite3_stmt* statement, int index, std::int64_t value);
void BindText(sqlite3_stmt* statement, int index, const char* bytes, int length,
              void (*destructor)(void*));
std::int64_t ColumnInt64(sqlite3_stmt* statement, int column) noexcept;
const unsigned char* ColumnText(sqlite3_stmt* statement, int column) noexcept;

struct StepResult {
    StatementHolder statement;
    int lastCode = 0;
};

namespace Statement {
// Steps once: SQLITE_ROW and SQLITE_DONE are returned (and kept in the result), anything
// else is thrown.
int Step(StepResult& result);
} // namespace Statement

} // namespace SQLite
