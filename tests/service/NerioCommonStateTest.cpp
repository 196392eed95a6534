#include "service/NerioCommonState.h"

#include "foundation/FileTestSupport.h"
#include "foundation/logging/RequirementFailure.h"
#include "service/ServiceSettings.h"
#include "support/ProgramRun.h"
#include "support/RecordedLog.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The layout's tables as SQLite keeps their statements.
constexpr char kDBInfoSchema[] =
    "CREATE TABLE DBINFO (    NAME VARCHAR(80),    IVALUE INTEGER,    PRIMARY KEY (NAME))";
constexpr char kCommonStateSchema[] =
    "CREATE TABLE NERIO_COMMON_STATE (    ID INTEGER NOT NULL,    Name TEXT NOT NULL,    "
    "Version INTEGER NOT NULL,    PRIMARY KEY ( ID ) )";

// Each row of the query's result, its columns joined by '|', a null as "NULL".
Lines Rows(sqlite3* connection, const char* sql) {
    Lines rows;
    auto collect = [](void* target, int count, char** values, char**) {
        std::string row;
        for (int i = 0; i < count; ++i)
            row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
        static_cast<Lines*>(target)->push_back(row);
        return 0;
    };
    SQLite::Exec(connection, sql, collect, &rows);
    return rows;
}

Lines StateRows(sqlite3* connection) {
    return Rows(connection, "select ID, Name, Version, typeof(Name) from NERIO_COMMON_STATE");
}

SiteInfo Site(std::uint32_t id, std::string name, std::uint32_t version) {
    SiteInfo site;
    site.id = id;
    site.name = std::move(name);
    site.version = version;
    return site;
}

// A statement stepped once.
SQLite::StepResult Query(sqlite3* connection, const char* sql) {
    SQLite::StepResult result{SQLite::Prepare(connection, sql)};
    SQLite::Statement::Step(result);
    return result;
}

class NerioCommonStateTest : public testing::Test {
protected:
    NerioCommonStateTest() { SetDirectorySetting("Nerio", install_.Path()); }

    std::string DatabasePath() const { return install_ / NerioCommonStateFileName; }
    // A connection of the test's own, to prepare and inspect the file.
    SQLite::ConnectionHolder OpenRaw() const { return SQLite::Open(DatabasePath().c_str()); }

    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory install_;
    testing_support::RecordedLog log_;
};

TEST_F(NerioCommonStateTest, ANewFileGetsTheLayoutAndNoRow) {
    SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
    ASSERT_TRUE(std::filesystem::exists(DatabasePath()));
    EXPECT_EQ(Rows(connection.get(), "select sql from sqlite_master where type = 'table' "
                                     "order by name"),
              (Lines{kDBInfoSchema, kCommonStateSchema}));
    EXPECT_EQ(Rows(connection.get(), "select NAME, IVALUE from DBINFO"), Lines{"VERSION|1"});
    EXPECT_EQ(ReadSchemaVersion(connection.get()), 1u);
    EXPECT_EQ(ReadCommonState(connection.get()), std::nullopt);
    EXPECT_EQ(log_.Lines(), Lines{});
}

TEST_F(NerioCommonStateTest, StoredLayoutsAreKeptDroppedOrRefused) {
    constexpr char oldDBInfo[] = "create table DBINFO (NAME VARCHAR(80), IVALUE INTEGER, "
                                 "PRIMARY KEY (NAME));";
    const std::string currentState =
        std::string(kCommonStateSchema) +
        ";insert into NERIO_COMMON_STATE values (7, 'Nerio Common', 3);";
    const std::string refused = "Requirement failure at NerioCommonState.cpp: 35 "
                                "(schemaVersion < NERIO_COMMON_STATE_SCHEMA_VERSION)";
    struct Case {
        const char* label;
        std::string stored;
        bool dropped;
        std::optional<std::string> failure;
        Lines dbInfo;
        Lines state;
        Lines log;
    } cases[] = {
        {"layout 0 with its table",
         std::string(oldDBInfo) + "insert into DBINFO values ('VERSION', 0);"
                                  "create table NERIO_COMMON_STATE (ID INTEGER, Name TEXT);"
                                  "insert into NERIO_COMMON_STATE values (5, 'old');",
         true, std::nullopt, Lines{"VERSION|1"}, Lines{}, Lines{}},
        {"layout 0 without a table",
         std::string(oldDBInfo) + "insert into DBINFO values ('VERSION', 0);", true, std::nullopt,
         Lines{"VERSION|1"}, Lines{},
         Lines{"critical: [Nerio] DropOldNerioCommonState warning: no such table: "
               "NERIO_COMMON_STATE (SQLite error 0-1)"}},
        {"a table without a layout record", currentState, false, std::nullopt, Lines{"VERSION|1"},
         Lines{"7|Nerio Common|3|text"}, Lines{}},
        {"the current layout",
         std::string(oldDBInfo) + "insert into DBINFO values ('VERSION', 1);" + currentState, false,
         std::nullopt, Lines{"VERSION|1"}, Lines{"7|Nerio Common|3|text"}, Lines{}},
        {"a newer layout",
         std::string(oldDBInfo) + "insert into DBINFO values ('VERSION', 2);" + currentState, false,
         refused, Lines{"VERSION|2"}, Lines{"7|Nerio Common|3|text"},
         Lines{"critical: REQUIREMENT FAILURE: schemaVersion < NERIO_COMMON_STATE_SCHEMA_VERSION "
               "(NerioCommonState.cpp:35)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(DatabasePath());
        const std::size_t logged = log_.Lines().size();
        SQLite::ConnectionHolder connection = OpenRaw();
        SQLite::Exec(connection.get(), c.stored.c_str(), nullptr, nullptr);
        try {
            EXPECT_EQ(EnsureCommonStateSchema(connection.get()), c.dropped);
            EXPECT_FALSE(c.failure);
        } catch (const RequirementFailure& failure) {
            EXPECT_EQ(std::string(failure.MessageText().View()), c.failure.value_or("none"));
        }
        EXPECT_EQ(Rows(connection.get(), "select NAME, IVALUE from DBINFO"), c.dbInfo);
        EXPECT_EQ(StateRows(connection.get()), c.state);
        if (!c.failure) {
            EXPECT_EQ(Rows(connection.get(), "select sql from sqlite_master where name = "
                                             "'NERIO_COMMON_STATE'"),
                      Lines{kCommonStateSchema});
        }
        const Lines lines = log_.Lines();
        EXPECT_EQ(Lines(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end()), c.log);
    }
}

TEST_F(NerioCommonStateTest, ANewerLayoutStopsTheOpening) {
    {
        SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
        SQLite::Exec(connection.get(), "update DBINFO set IVALUE = 2", nullptr, nullptr);
    }
    EXPECT_THROW(OpenCommonStateDatabase(), RequirementFailure);
}

// A database that cannot be opened or read stops the start: its failure names the file after
// SQLite's own text, with the code unchanged.
TEST_F(NerioCommonStateTest, AFailureToOpenNamesTheDatabase) {
    const struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
        const char* text;
        std::uint32_t code;
    } cases[] = {
        {"a folder in its place",
         [](const std::string& path) { std::filesystem::create_directory(path); },
         "unable to open database file (SQLite error 0-14)", SQLITE_CANTOPEN},
        {"a file of something else",
         [](const std::string& path) { file_test::WriteFile(path, std::string(4096, 'x')); },
         "file is not a database (SQLite error 0-26)", SQLITE_NOTADB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(DatabasePath());
        c.spoil(DatabasePath());
        try {
            OpenCommonStateDatabase();
            ADD_FAILURE() << "opened";
        } catch (const SQLite::Error& error) {
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_EQ(std::string(error.what()), std::string(c.text) + " (the database \"" +
                                                     install_.Path() + "\\" +
                                                     NerioCommonStateFileName + "\")");
        }
    }
}

// SQLite reads a double-quoted "VERSION" as a column name when its legacy allowance for
// double-quoted strings is off; the layout version must be found either way.
TEST_F(NerioCommonStateTest, TheLayoutVersionIsFoundWithoutDoubleQuotedStrings) {
    { SQLite::ConnectionHolder created = OpenCommonStateDatabase(); }
    SQLite::ConnectionHolder connection = OpenRaw();
    for (int option : {SQLITE_DBCONFIG_DQS_DML, SQLITE_DBCONFIG_DQS_DDL})
        ASSERT_EQ(sqlite3_db_config(connection.get(), option, 0, nullptr), SQLITE_OK);
    EXPECT_THROW(SQLite::Prepare(connection.get(), "select 1 where 'VERSION' = \"VERSION\""),
                 SQLite::Error);
    EXPECT_EQ(ReadSchemaVersion(connection.get()), 1u);
    EXPECT_FALSE(EnsureCommonStateSchema(connection.get()));
}

TEST_F(NerioCommonStateTest, EachWriteLeavesExactlyTheSitesRow) {
    SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
    const std::string replaced = "bad \xEF\xBF\xBD byte";
    struct Case {
        SiteInfo site;
        const char* stored;
        CommonStateRecord read;
    } cases[] = {
        {Site(7, "Nerio Common", 3), "7|Nerio Common|3|text", {3, "Nerio Common"}},
        {Site(7, "Nerio Common", 4), "7|Nerio Common|4|text", {4, "Nerio Common"}},
        {Site(9, "Other site", 1), "9|Other site|1|text", {1, "Other site"}},
        {Site(4294967295u, "N\xC3\xA9rio \xE2\x9C\x93", 4294967295u),
         "4294967295|N\xC3\xA9rio \xE2\x9C\x93|4294967295|text",
         {4294967295u, "N\xC3\xA9rio \xE2\x9C\x93"}},
        {Site(1, "", 0), "1||0|text", {0, ""}},
        // A name the code page cannot hold is stored with its replacement character.
        {Site(2, "bad \xFF byte", 5), "2|bad \xEF\xBF\xBD byte|5|text", {5, replaced}},
    };
    for (const auto& c : cases) {
        WriteCommonState(connection.get(), c.site);
        EXPECT_EQ(StateRows(connection.get()), Lines{c.stored});
        EXPECT_EQ(ReadCommonState(connection.get()), c.read) << c.stored;
    }
    EXPECT_EQ(log_.Lines(), Lines{});
}

TEST_F(NerioCommonStateTest, RowsThatCannotBeReadReadAsNothing) {
    SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
    const char* stored[] = {
        "insert into NERIO_COMMON_STATE values (1, 'Nerio Common', -1)",
        "insert into NERIO_COMMON_STATE values (1, 'Nerio Common', 4294967296)",
        "insert into NERIO_COMMON_STATE values (1, 'Nerio Common', -9223372036854775808)",
        "drop table NERIO_COMMON_STATE",
    };
    for (const char* sql : stored) {
        SQLite::Exec(connection.get(), "delete from NERIO_COMMON_STATE", nullptr, nullptr);
        SQLite::Exec(connection.get(), sql, nullptr, nullptr);
        EXPECT_EQ(ReadCommonState(connection.get()), std::nullopt) << sql;
    }
    EXPECT_EQ(log_.Lines(), Lines(4, "debug: [Nerio] Unable to retrieve NerioCommonState.db"));
    // A failed write ends its transaction: the connection goes on in autocommit mode.
    EXPECT_THROW(WriteCommonState(connection.get(), Site(1, "Nerio Common", 1)), SQLite::Error);
    EXPECT_TRUE(sqlite3_get_autocommit(connection.get()));
}

TEST_F(NerioCommonStateTest, ColumnsAndBindingsKeepTheirValues) {
    SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
    struct Case {
        const char* sql;
        std::optional<std::uint32_t> value;
    } numbers[] = {
        {"select 0", 0},
        {"select 4294967295", 4294967295u},
        {"select NULL", 0},
        {"select -1", std::nullopt},
        {"select 4294967296", std::nullopt},
        {"select -9223372036854775808", std::nullopt},
    };
    for (const auto& c : numbers) {
        SQLite::StepResult row = Query(connection.get(), c.sql);
        if (c.value) {
            EXPECT_EQ(ColumnUInt32(row.statement.get(), 0), *c.value) << c.sql;
            continue;
        }
        try {
            ColumnUInt32(row.statement.get(), 0);
            ADD_FAILURE() << c.sql << " was read";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "SQLite integer value out of range");
        }
    }
    EXPECT_EQ(ColumnString(Query(connection.get(), "select NULL").statement.get(), 0), "");

    SQLite::StepResult bound{SQLite::Prepare(connection.get(), "select typeof(?1), length(?1)")};
    BindString(bound.statement.get(), 1, "");
    ASSERT_EQ(SQLite::Statement::Step(bound), SQLITE_ROW);
    EXPECT_EQ(ColumnString(bound.statement.get(), 0), "text");
    EXPECT_EQ(ColumnUInt32(bound.statement.get(), 1), 0u);
}

// A second connection holds the file locked for a moment: the reader waits for it instead of
// giving up with a busy database.
TEST_F(NerioCommonStateTest, ReadsWaitForAWriterOfAnotherConnection) {
    SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
    WriteCommonState(connection.get(), Site(7, "Nerio Common", 3));
    SQLite::ConnectionHolder other = OpenRaw();
    SQLite::Exec(other.get(), "begin exclusive; update NERIO_COMMON_STATE set Version = 4", nullptr,
                 nullptr);
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SQLite::Exec(other.get(), "commit", nullptr, nullptr);
    });
    EXPECT_EQ(ReadCommonState(connection.get()), (CommonStateRecord{4, "Nerio Common"}));
    committer.join();
}

// Another program holding the database: each call waits while it holds it, and ends once the stop
// event is set, reads finding nothing and writes failing, with the record as it was. The first
// wait of each call is told.
TEST_F(NerioCommonStateTest, ALockHeldByAnotherProgramIsWaitedForUntilTheStop) {
    Event stop;
    SQLite::ConnectionHolder connection = OpenCommonStateDatabase(&stop);
    WriteCommonState(connection.get(), Site(7, "Nerio Common", 3));
    SQLite::ConnectionHolder other = OpenRaw();
    SQLite::Exec(other.get(), "begin exclusive", nullptr, nullptr);
    const std::string waiting = "critical: [Nerio] NerioCommonState.db is locked by another "
                                "program; waiting until it is free";
    log_.NewLines();

    using Clock = std::chrono::steady_clock;
    const auto stopAfter = [&](std::chrono::milliseconds delay) {
        return std::thread([&stop, delay] {
            std::this_thread::sleep_for(delay);
            stop.Set();
        });
    };
    Clock::time_point start = Clock::now();
    std::thread stopper = stopAfter(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadCommonState(connection.get()), std::nullopt);
    stopper.join();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // Once stopped, a write fails at once instead of waiting.
    start = Clock::now();
    EXPECT_THROW(WriteCommonState(connection.get(), Site(7, "Nerio Common", 4)), SQLite::Error);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    const Lines lines = log_.NewLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), waiting), 2) << testing::PrintToString(lines);

    SQLite::Exec(other.get(), "rollback", nullptr, nullptr);
    EXPECT_EQ(ReadCommonState(connection.get()), (CommonStateRecord{3, "Nerio Common"}));
    // Without a stop event, the wait ends when the lock goes.
    SQLite::ConnectionHolder unstopped = OpenCommonStateDatabase();
    SQLite::Exec(other.get(), "begin exclusive", nullptr, nullptr);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SQLite::Exec(other.get(), "rollback", nullptr, nullptr);
    });
    WriteCommonState(unstopped.get(), Site(7, "Nerio Common", 5));
    releaser.join();
    EXPECT_EQ(ReadCommonState(connection.get()), (CommonStateRecord{5, "Nerio Common"}));
}

// The downloader writes while the supervisor reads, on one connection: every read finds a whole
// row, never none and never one mixed from two writes.
TEST_F(NerioCommonStateTest, ReadersOnOtherThreadsSeeTheOldRowOrTheNewOne) {
    SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
    SQLite::Exec(connection.get(), "pragma synchronous = off", nullptr, nullptr);
    WriteCommonState(connection.get(), Site(1, "site 0", 0));
    std::atomic<bool> writing = true;
    std::atomic<int> reads = 0;
    std::atomic<int> reading = 0;
    std::atomic<int> faults = 0;
    auto read = [&] {
        std::uint32_t last = 0;
        bool first = true;
        while (writing) {
            const std::optional<CommonStateRecord> record = ReadCommonState(connection.get());
            ++reads;
            if (std::exchange(first, false))
                ++reading;
            if (!record || record->name != "site " + std::to_string(record->version) ||
                record->version < last)
                ++faults;
            last = record ? record->version : last;
        }
    };
    std::thread first(read);
    std::thread second(read);
    // On a busy machine a reader may start only after all the writes: both read before them.
    while (reading < 2)
        std::this_thread::yield();
    constexpr std::uint32_t writes = 300;
    for (std::uint32_t version = 1; version <= writes; ++version)
        WriteCommonState(connection.get(),
                         Site(version % 3 + 1, "site " + std::to_string(version), version));
    writing = false;
    first.join();
    second.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(StateRows(connection.get()), Lines{"1|site 300|300|text"});
}

// A writer killed at any moment leaves the record it had or the one it was writing, whole, in a
// sound file: never no row, so the next start neither loses the site nor downloads it again.
TEST_F(NerioCommonStateTest, AWriterKilledMidWriteLeavesTheOldRecordOrTheNew) {
    std::mt19937 random(std::random_device{}());
    std::uint32_t recovered = 0;
    for (int run = 0; run < 6; ++run) {
        {
            testing_support::RunningProgram writer(
                testing_support::ProgramDirectory() + "/common_state_writer", {});
            ASSERT_EQ(writer.ReadLine(), "writing");
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            writer.Kill();
        }
        SQLite::ConnectionHolder connection = OpenCommonStateDatabase();
        EXPECT_EQ(Rows(connection.get(), "pragma integrity_check"), Lines{"ok"});
        const std::optional<CommonStateRecord> record = ReadCommonState(connection.get());
        ASSERT_TRUE(record) << "run " << run;
        EXPECT_EQ(record->name, "site " + std::to_string(record->version));
        EXPECT_GT(record->version, recovered);
        EXPECT_EQ(Rows(connection.get(), "select count(*) from NERIO_COMMON_STATE"), Lines{"1"});
        recovered = record->version;
    }
}

} // namespace
