// The common-state database: "NerioCommonState.db" in the install directory records which
// version of the site has been downloaded completely (one row: the site's id, name and version)
// and the layout version of that table, so that a table of an older layout is dropped and rebuilt.
// One connection serves the downloader (reads and writes) and the supervisor (reads): each
// operation uses statements of its own, SQLite's serialized mode orders the calls, and a write
// holds the connection's own lock for its whole transaction.
#pragma once

#include "foundation/threads/Event.h"
#include "platform/SQLite.h"
#include "service/SiteInfo.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr char NerioCommonStateFileName[] = "NerioCommonState.db";
inline constexpr std::uint32_t NERIO_COMMON_STATE_SCHEMA_VERSION = 1;

struct CommonStateRecord {
    std::uint32_t version = 0;
    std::string name; // UTF-8

    friend bool operator==(const CommonStateRecord&, const CommonStateRecord&) = default;
};

// Opens <install>\NerioCommonState.db read-write (created when missing) and makes sure of its
// layout. While another program holds the database locked, every call waits without limit, or,
// with a stop event, until that is set: the call then fails with SQLITE_BUSY, so that a stop is
// never held up by a lock. The first wait of each call logs one line. SQLite::Error, or
// RequirementFailure for a layout newer than this program knows.
SQLite::ConnectionHolder OpenCommonStateDatabase(Event* stopEvent = nullptr);
// Creates what is missing, drops the table of an older layout and records the current layout
// version. True when an older layout was found.
bool EnsureCommonStateSchema(sqlite3* connection);
// The recorded layout version, or nothing when none is recorded.
std::optional<std::uint32_t> ReadSchemaVersion(sqlite3* connection);
// Drops the table of layout `schemaVersion`, which must be older than the current one
// (RequirementFailure otherwise). A failing drop is logged at "critical" and leaves the table.
void DropOldNerioCommonState(sqlite3* connection, std::uint32_t schemaVersion);
// Leaves exactly one row, the site's id, name and version, written in one transaction: readers
// on other threads, and the next start after a crash, see the old row or the new one, never
// none. SQLite::Error.
void WriteCommonState(sqlite3* connection, const SiteInfo& site);
// The row (the first, should there be several), or nothing when there is none or it cannot be
// read, which is logged at "debug". Never throws.
std::optional<CommonStateRecord> ReadCommonState(sqlite3* connection);

// std::out_of_range "SQLite integer value out of range" for a value outside 0 to 4294967295.
std::uint32_t ColumnUInt32(sqlite3_stmt* statement, int column);
// The column's UTF-8 text in the ANSI code page; a null column gives the empty text.
std::string ColumnString(sqlite3_stmt* statement, int column);
// ANSI text bound as a UTF-8 copy; the empty text binds a zero-length text, never a null.
void BindString(sqlite3_stmt* statement, int index, const std::string& text);
