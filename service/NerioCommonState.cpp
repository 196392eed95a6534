#include "service/NerioCommonState.h"

#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/Transcoding.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/logging/RequirementFailure.h"
#include "service/InstallationPaths.h"
#include "win32/NativePath.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr char kCreateDBInfo[] = "create table if not exists DBINFO (    NAME VARCHAR(80),    "
                                 "IVALUE INTEGER,    PRIMARY KEY (NAME))";
constexpr char kCreateCommonState[] =
    "create table if not exists NERIO_COMMON_STATE (    ID INTEGER NOT NULL,    Name TEXT NOT "
    "NULL,    Version INTEGER NOT NULL,    PRIMARY KEY ( ID ) )";
constexpr char kRecordSchemaVersion[] =
    "replace into DBINFO (NAME, IVALUE) values              (   ?,      ?)";
constexpr char kDropCommonState[] = "drop table NERIO_COMMON_STATE";
constexpr char kDeleteCommonState[] = "delete from NERIO_COMMON_STATE";
constexpr char kReplaceCommonState[] = "replace into NERIO_COMMON_STATE ( ID, Name, Version ) "
                                       "values                        (  ?,    ?,       ? )";
constexpr char kReadCommonState[] = "SELECT Version, Name FROM NERIO_COMMON_STATE";
constexpr char kReadSchemaVersion[] = "select IVALUE from DBINFO where NAME = 'VERSION'; ";
constexpr char kBeginWrite[] = "begin immediate";
constexpr char kCommitWrite[] = "commit";
constexpr char kRollbackWrite[] = "rollback";

// Reports of a stored layout newer than this program name this line, wherever the check sits.
constexpr unsigned kNewerSchemaRequirementLine = 35;

void Execute(sqlite3* connection, const char* sql) {
    SQLite::Exec(connection, sql, nullptr, nullptr);
}

void Reset(const SQLite::StepResult& result) {
    SQLite::CheckStatement(sqlite3_reset(result.statement.get()), result.statement.get());
}

// Runs `write` as one transaction that holds the connection's lock throughout, so that no other
// thread's statement runs inside it and sees its unfinished state. Any failure rolls it back.
template <typename Write>
void WriteInOneTransaction(sqlite3* connection, Write write) {
    const SQLite::ConnectionLock lock(connection);
    Execute(connection, kBeginWrite);
    try {
        write();
        Execute(connection, kCommitWrite);
    } catch (...) {
        // A failure may have ended the transaction already; the error thrown is the first one.
        if (!sqlite3_get_autocommit(connection))
            sqlite3_exec(connection, kRollbackWrite, nullptr, nullptr, nullptr);
        throw;
    }
}

// The busy handler: another program (an administrator's sqlite3 shell, say) holds the database.
// The wait has no end of its own but the stop event; sleeps grow to 100 ms, as SQLite's own.
int WaitWhileLocked(void* stopEvent, int calls) noexcept {
    try {
        if (calls == 0 && IsLogCategoryEnabled("critical"))
            LogStatement("critical") << "[Nerio] " << NerioCommonStateFileName
                                     << " is locked by another program; waiting until it is free";
        static Event neverSet; // without a stop event, the wait ends with the lock alone
        Event& stop = stopEvent ? *static_cast<Event*>(stopEvent) : neverSet;
        return stop.Wait(std::min(calls + 1, 100) * MicrosecondsPerMillisecond) ? 0 : 1;
    } catch (...) {
        return 1; // only the line could fail; the wait goes on
    }
}

} // namespace

SQLite::ConnectionHolder OpenCommonStateDatabase(Event* stopEvent) {
    const FileLocation location =
        ChildFileLocation(GetInstallDirectory(), NerioCommonStateFileName);
    try {
        SQLite::ConnectionHolder connection = SQLite::OpenDatabase(location, 0, InfiniteDuration);
        SQLite::BusyHandler(connection.get(), WaitWhileLocked, stopEvent);
        EnsureCommonStateSchema(connection.get());
        return connection;
    } catch (const SQLite::Error& error) {
        // SQLite's text names no file: the one who reads why the start failed needs it.
        throw SQLite::Error(error, TextRange("the database \"" +
                                             win32::PathForMessage(location.Text().View()) + "\""));
    }
}

bool EnsureCommonStateSchema(sqlite3* connection) {
    Execute(connection, kCreateDBInfo);
    const std::optional<std::uint32_t> stored = ReadSchemaVersion(connection);
    const bool older = stored && *stored != NERIO_COMMON_STATE_SCHEMA_VERSION;
    if (older)
        DropOldNerioCommonState(connection, *stored);
    SQLite::StepResult record{SQLite::Prepare(connection, kRecordSchemaVersion)};
    BindString(record.statement.get(), 1, "VERSION");
    SQLite::BindInt64(record.statement.get(), 2, NERIO_COMMON_STATE_SCHEMA_VERSION);
    SQLite::Statement::Step(record);
    Reset(record);
    Execute(connection, kCreateCommonState);
    return older;
}

std::optional<std::uint32_t> ReadSchemaVersion(sqlite3* connection) {
    SQLite::StepResult query{SQLite::Prepare(connection, kReadSchemaVersion)};
    std::optional<std::uint32_t> version;
    if (SQLite::Statement::Step(query) == SQLITE_ROW)
        version = ColumnUInt32(query.statement.get(), 0);
    Reset(query);
    return version;
}

void DropOldNerioCommonState(sqlite3* connection, std::uint32_t schemaVersion) {
    if (!(schemaVersion < NERIO_COMMON_STATE_SCHEMA_VERSION))
        FailRequirement(__FILE__, kNewerSchemaRequirementLine,
                        "schemaVersion < NERIO_COMMON_STATE_SCHEMA_VERSION");
    try {
        Execute(connection, kDropCommonState);
    } catch (...) {
        if (IsLogCategoryEnabled("critical"))
            LogStatement("critical") << "[Nerio] DropOldNerioCommonState warning: "
                                     << TextRange(DescribeCurrentException());
    }
}

void WriteCommonState(sqlite3* connection, const SiteInfo& site) {
    // Alone, the delete would be a commit of its own: a crash before the replace lost the record
    // (and with it the running application until the next download), and a reader in between
    // found no row.
    WriteInOneTransaction(connection, [&] {
        Execute(connection, kDeleteCommonState);
        SQLite::StepResult replace{SQLite::Prepare(connection, kReplaceCommonState)};
        SQLite::BindInt64(replace.statement.get(), 1, site.id);
        BindString(replace.statement.get(), 2, std::string(U8ToAnsi(site.name).View()));
        SQLite::BindInt64(replace.statement.get(), 3, site.version);
        SQLite::Statement::Step(replace);
        Reset(replace);
    });
}

std::optional<CommonStateRecord> ReadCommonState(sqlite3* connection) {
    try {
        SQLite::StepResult query{SQLite::Prepare(connection, kReadCommonState)};
        std::optional<CommonStateRecord> record;
        if (SQLite::Statement::Step(query) == SQLITE_ROW) {
            record.emplace();
            record->version = ColumnUInt32(query.statement.get(), 0);
            record->name = AnsiToU8(ColumnString(query.statement.get(), 1)).View();
        }
        Reset(query);
        return record;
    } catch (...) {
        if (IsLogCategoryEnabled("debug"))
            LogStatement("debug") << "[Nerio] Unable to retrieve " << NerioCommonStateFileName;
        return std::nullopt;
    }
}

std::uint32_t ColumnUInt32(sqlite3_stmt* statement, int column) {
    const std::int64_t value = SQLite::ColumnInt64(statement, column);
    // Negative values, taken as unsigned, are out of range too.
    if (static_cast<std::uint64_t>(value) > 0xFFFFFFFFu)
        throw std::out_of_range("SQLite integer value out of range");
    return static_cast<std::uint32_t>(value);
}

std::string ColumnString(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(SQLite::ColumnText(statement, column));
    return text ? std::string(U8ToAnsi(TextRange(text)).View()) : std::string();
}

void BindString(sqlite3_stmt* statement, int index, const std::string& text) {
    const AutoUString<UTF8> utf8 = AnsiToU8(text);
    // A null pointer would bind SQL NULL, which the NOT NULL columns refuse.
    const char* bytes = utf8.Text().begin ? utf8.Text().begin : "";
    SQLite::BindText(statement, index, bytes, static_cast<int>(utf8.Text().Length()),
                     SQLITE_TRANSIENT);
}
