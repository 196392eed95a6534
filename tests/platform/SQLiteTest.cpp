#include "platform/SQLite.h"

#include "foundation/logging/RequirementFailure.h"
#include "platform/GetDatabaseVersion.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

std::string MessageOf(const SQLite::Error& error) {
    return std::string(error.MessageText().View());
}

TEST(SQLite, OpenCreatesAMissingFileButReadOnlyOpenFails) {
    testing_support::TemporaryDirectory dir;
    std::string path = dir / "state.db";
    try {
        SQLite::OpenReadOnly(path.c_str());
        FAIL() << "read-only open of a missing file succeeded";
    } catch (const SQLite::Error& error) {
        EXPECT_EQ(error.Code(), 14u);
        EXPECT_TRUE(MessageOf(error).ends_with(" (SQLite error 0-14)")) << MessageOf(error);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    { SQLite::ConnectionHolder created = SQLite::Open(path.c_str()); }
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_NO_THROW(SQLite::OpenReadOnly(path.c_str()));
}

TEST(SQLite, ErrorTextCarriesPrimaryAndExtendedCode) {
    struct Case {
        std::uint32_t code;
        const char* suffix;
    } cases[] = {
        {5, " (SQLite error 0-5)"}, {266, " (SQLite error 1-10)"}, {14, " (SQLite error 0-14)"}};
    for (const auto& c : cases) {
        SQLite::Error error(c.code, TextRange("database is locked"));
        EXPECT_EQ(MessageOf(error), std::string("database is locked") + c.suffix);
    }
}

TEST(SQLite, BusyDatabaseReportsBusyWithTheConnectionsMessage) {
    testing_support::TemporaryDirectory dir;
    std::string path = dir / "busy.db";
    SQLite::ConnectionHolder writer = SQLite::Open(path.c_str());
    SQLite::Exec(writer.get(), "create table T (X integer); begin exclusive;", nullptr, nullptr);
    SQLite::ConnectionHolder reader = SQLite::Open(path.c_str());
    SQLite::BusyTimeout(reader.get(), 0);
    try {
        SQLite::Exec(reader.get(), "select * from T", nullptr, nullptr);
        FAIL() << "a read during an exclusive transaction succeeded";
    } catch (const SQLite::Error& error) {
        EXPECT_EQ(error.Code() & 0xFF, 5u);
        EXPECT_TRUE(MessageOf(error).starts_with("database is locked")) << MessageOf(error);
    }
}

TEST(SQLite, StepReturnsRowsThenDoneAndThrowsConstraintFailures) {
    testing_support::TemporaryDirectory dir;
    std::string path = dir / "rows.db";
    SQLite::ConnectionHolder connection = SQLite::Open(path.c_str());
    SQLite::Exec(connection.get(), "create table T (ID integer primary key, NAME text not null)",
                 nullptr, nullptr);
    SQLite::StepResult insert{SQLite::Prepare(connection.get(), "insert into T values (?, ?)")};
    SQLite::BindInt64(insert.statement.get(), 1, 7);
    SQLite::BindText(insert.statement.get(), 2, "Nerio Common", -1, SQLITE_TRANSIENT);
    EXPECT_EQ(SQLite::Statement::Step(insert), SQLITE_DONE);

    SQLite::StepResult select{SQLite::Prepare(connection.get(), "select ID, NAME from T")};
    ASSERT_EQ(SQLite::Statement::Step(select), SQLITE_ROW);
    EXPECT_EQ(SQLite::ColumnInt64(select.statement.get(), 0), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(SQLite::ColumnText(select.statement.get(), 1)),
                 "Nerio Common");
    EXPECT_EQ(SQLite::Statement::Step(select), SQLITE_DONE);
    EXPECT_EQ(select.lastCode, SQLITE_DONE);

    SQLite::StepResult duplicate{
        SQLite::Prepare(connection.get(), "insert into T values (7, 'x')")};
    try {
        SQLite::Statement::Step(duplicate);
        FAIL() << "a duplicate key was accepted";
    } catch (const SQLite::Error& error) {
        EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(SQLITE_CONSTRAINT_PRIMARYKEY));
        EXPECT_TRUE(MessageOf(error).ends_with(" (SQLite error 6-19)")) << MessageOf(error);
    }
    EXPECT_THROW(SQLite::Prepare(connection.get(), "select from nowhere"), SQLite::Error);
}

TEST(SQLite, BusyTimeoutIsWholeMillisecondsOrUnlimited) {
    EXPECT_EQ(SQLite::BusyTimeoutMilliseconds(Duration{1000000}), 1000);
    EXPECT_EQ(SQLite::BusyTimeoutMilliseconds(Duration{999}), 0);
    EXPECT_EQ(SQLite::BusyTimeoutMilliseconds(Duration{std::numeric_limits<std::int64_t>::max()}),
              0x7FFFFFFF);
}

TEST(DatabaseVersion, DottedVersionsParseStrictly) {
    struct Case {
        const char* text;
        bool valid;
        int count;
        std::array<std::uint16_t, 4> components;
    } cases[] = {
        {"", true, 4, {0, 0, 0, 0}},
        {"9.96", true, 2, {9, 96, 0, 0}},
        {"1,2.3", true, 3, {1, 2, 3, 0}},
        {"1..3", true, 3, {1, 0, 3, 0}},
        {"1.2.3.4", true, 4, {1, 2, 3, 4}},
        {"65535", true, 1, {65535, 0, 0, 0}},
        {"65536", false, 4, {0, 0, 0, 0}},
        {"1.2.3.4.5", false, 4, {0, 0, 0, 0}},
        {"1.2.3.4.", false, 4, {0, 0, 0, 0}},
        {"1.2a", false, 4, {0, 0, 0, 0}},
        {"99999999999999999999", false, 4, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        DottedVersion version = ParseDottedVersion(TextRange(c.text));
        EXPECT_EQ(version.valid, c.valid) << c.text;
        EXPECT_EQ(version.count, c.count) << c.text;
        EXPECT_EQ(version.components, c.components) << c.text;
    }
}

TEST(DatabaseVersion, CurrentVersionAndMalformedTexts) {
    EXPECT_EQ(CurrentDatabaseVersion().major, 9u);
    EXPECT_EQ(CurrentDatabaseVersion().minor, 96u);
    EXPECT_EQ(CurrentDatabaseVersion().text, "Dideduzoze 9.96");

    DatabaseVersion bare = ParseDatabaseVersion(TextRange("Dideduzoze "));
    EXPECT_EQ(bare.major, 0u);
    EXPECT_EQ(bare.minor, 0u);

    // The reports name the lines the system's texts give, wherever the checks sit.
    constexpr char kPrefixFailure[] = "Requirement failure at GetDatabaseVersion.cpp: 51 "
                                      "(StartsWith( version, U8( \"Dideduzoze \" ) ))";
    constexpr char kNumberFailure[] =
        "Requirement failure at GetDatabaseVersion.cpp: 54 (validVersion)";
    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {"Dideduzoze", kPrefixFailure},
        {"dideduzoze 9.96", kPrefixFailure},
        {"Version 9.96", kPrefixFailure},
        {"Dideduzoze 9.x", kNumberFailure},
    };
    for (const auto& c : cases) {
        try {
            ParseDatabaseVersion(TextRange(c.text));
            ADD_FAILURE() << "nothing thrown for " << c.text;
        } catch (const RequirementFailure& failure) {
            EXPECT_EQ(std::string(failure.MessageText().View()), c.failure) << c.text;
        }
    }
}

} // namespace
