#include "platform/SQLite.h"

#include "win32/NativePath.h"

#include <limits>
#include <string>

namespace SQLite {

namespace {

std::string ErrorText(std::uint32_t code, TextRange message) {
    std::string text(message.View());
    text += " (SQLite error ";
    text += std::to_string(code >> 8);
    text += '-';
    text += std::to_string(code & 0xFF);
    text += ')';
    return text;
}

// The program shares one connection between threads, which needs SQLite's serialized mode
// (1); a library built for multi-thread mode (2) opens connections without their own lock.
void RequireThreadSafeLibrary() {
    if (sqlite3_threadsafe() != 1)
        throw Error(SQLITE_MISUSE, TextRange("SQLite is not built for serialized use"));
}

ConnectionHolder FinishOpen(int openResult, sqlite3* opened) {
    // The holder owns the connection first, so a failure below closes it while unwinding.
    ConnectionHolder connection(opened);
    Check(openResult, connection.get());
    Check(sqlite3_extended_result_codes(connection.get(), 1), connection.get());
    return connection;
}

} // namespace

Error::Error(std::uint32_t code, TextRange message)
    : ExceptionPL(TextRange(ErrorText(code, message))), code_(code) {}

Error::Error(const Error& failure, TextRange subject)
    : ExceptionPL(TextRange(std::string(failure.MessageText().View()) + " (" +
                            std::string(subject.View()) + ")")),
      code_(failure.code_) {}

void Check(int code, sqlite3* connection) {
    if (code == SQLITE_OK)
        return;
    const char* message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    throw Error(static_cast<std::uint32_t>(code), TextRange(message));
}

sqlite3* CheckStatement(int code, sqlite3_stmt* statement) {
    sqlite3* connection = sqlite3_db_handle(statement);
    Check(code, connection);
    return connection;
}

void Close(sqlite3* connection) {
    if (connection)
        Check(sqlite3_close(connection), connection);
}

void ConnectionCloser::operator()(sqlite3* connection) const noexcept {
    // A holder cannot report a failed close; sqlite3_close_v2 then finishes the close once
    // the last statement is finalized, so nothing leaks.
    if (connection && sqlite3_close(connection) != SQLITE_OK)
        sqlite3_close_v2(connection);
}

void Finalize(sqlite3_stmt* statement) noexcept {
    if (statement)
        sqlite3_finalize(statement);
}

ConnectionHolder Open(const char* path) {
    RequireThreadSafeLibrary();
    sqlite3* opened = nullptr;
    int result = sqlite3_open(path, &opened);
    return FinishOpen(result, opened);
}

ConnectionHolder OpenReadOnly(const char* path) {
    RequireThreadSafeLibrary();
    sqlite3* opened = nullptr;
    int result = sqlite3_open_v2(path, &opened, SQLITE_OPEN_READONLY, nullptr);
    return FinishOpen(result, opened);
}

int BusyTimeoutMilliseconds(Duration busyTimeout) noexcept {
    if (busyTimeout == InfiniteDuration)
        return std::numeric_limits<int>::max();
    std::int64_t milliseconds = busyTimeout / MicrosecondsPerMillisecond;
    if (milliseconds > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return milliseconds < 0 ? 0 : static_cast<int>(milliseconds);
}

ConnectionHolder OpenDatabase(const FileLocation& location, int readOnly, Duration busyTimeout) {
    std::string path(win32::NativePath(location.Text().View()));
    ConnectionHolder connection = readOnly == 1 ? OpenReadOnly(path.c_str()) : Open(path.c_str());
    BusyTimeout(connection.get(), BusyTimeoutMilliseconds(busyTimeout));
    return connection;
}

void BusyTimeout(sqlite3* connection, int milliseconds) {
    Check(sqlite3_busy_timeout(connection, milliseconds), connection);
}

void BusyHandler(sqlite3* connection, int (*handler)(void*, int), void* argument) {
    Check(sqlite3_busy_handler(connection, handler, argument), connection);
}

void Exec(sqlite3* connection, const char* sql, int (*rowCallback)(void*, int, char**, char**),
          void* callbackArgument) {
    Check(sqlite3_exec(connection, sql, rowCallback, callbackArgument, nullptr), connection);
}

StatementHolder Prepare(sqlite3* connection, const char* sql, int length) {
    sqlite3_stmt* prepared = nullptr;
    int result = sqlite3_prepare_v2(connection, sql, length, &prepared, nullptr);
    StatementHolder statement(prepared);
    Check(result, connection);
    return statement;
}

void BindInt64(sqlite3_stmt* statement, int index, std::int64_t value) {
    Check(sqlite3_bind_int64(statement, index, value), sqlite3_db_handle(statement));
}

void BindText(sqlite3_stmt* statement, int index, const char* bytes, int length,
              void (*destructor)(void*)) {
    Check(sqlite3_bind_text(statement, index, bytes, length, destructor),
          sqlite3_db_handle(statement));
}

std::int64_t ColumnInt64(sqlite3_stmt* statement, int column) noexcept {
    return sqlite3_column_int64(statement, column);
}

const unsigned char* ColumnText(sqlite3_stmt* statement, int column) noexcept {
    return sqlite3_column_text(statement, column);
}

namespace Statement {

int Step(StepResult& result) {
    result.lastCode = sqlite3_step(result.statement.get());
    if (result.lastCode != SQLITE_ROW && result.lastCode != SQLITE_DONE)
        Check(result.lastCode, sqlite3_db_handle(result.statement.get()));
    return result.lastCode;
}

} // namespace Statement

} // namespace SQLite
