#include "foundation/logging/RequirementFailure.h"

#include "foundation/logging/LogManager.h"
#include "foundation/logging/LoggingScope.h"
#include "support/RecordingLogWriter.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using testing_support::RecordingLogWriter;

std::string FailureText(const char* path, unsigned line, const char* condition) {
    try {
        FailRequirement(path, line, condition);
    } catch (const RequirementFailure& failure) {
        return std::string(failure.MessageText().View());
    }
    return "nothing thrown";
}

TEST(RequirementFailure, ThrowsWithTheFileNameAndTheLineForTheLocale) {
    struct Case {
        const char* path;
        unsigned line;
        const char* expected;
    } cases[] = {
        {"src/a/RotatingLogWriter.cpp", 63, "Requirement failure at RotatingLogWriter.cpp: 63 (x)"},
        {"C:/src/dir\\Last.cpp", 7, "Requirement failure at Last.cpp: 7 (x)"},
        {"C:\\src\\dir/Last.cpp", 7, "Requirement failure at Last.cpp: 7 (x)"},
        {"Plain.cpp", 1234, "Requirement failure at Plain.cpp: 1,234 (x)"},
        {"dir/", 1234567, "Requirement failure at : 1,234,567 (x)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureText(c.path, c.line, "x"), c.expected) << c.path;
}

TEST(RequirementFailure, LogsOneCriticalLineWithThePlainLine) {
    LoggingScope logging;
    RecordingLogWriter writer({"critical"});
    LogManager::Instance().AddWriter(writer);
    EXPECT_EQ(FailureText("src\\dir/Schema.cpp", 1234, "version < current"),
              "Requirement failure at Schema.cpp: 1,234 (version < current)");
    LogManager::Instance().RemoveWriter(writer);
    EXPECT_EQ(writer.Texts(),
              std::vector<std::string>{
                  "critical: REQUIREMENT FAILURE: version < current (Schema.cpp:1234)"});
}

TEST(RequirementFailure, OnlyThrowsWhileLoggingIsStopped) {
    RecordingLogWriter writer({"critical"});
    LogManager::Instance().AddWriter(writer);
    EXPECT_THROW(FailRequirement("a.cpp", 1, "false"), RequirementFailure);
    LogManager::Instance().RemoveWriter(writer);
    EXPECT_EQ(writer.WriteCalls(), 0);
}

TEST(RequirementFailure, RequireNamesThisSourceLineWhenTheConditionIsFalse) {
    int value = 1;
    EXPECT_NO_THROW(REQUIRE(value == 1));
    unsigned line = __LINE__ + 2;
    try {
        REQUIRE(value == 2);
        ADD_FAILURE() << "nothing thrown";
    } catch (const RequirementFailure& failure) {
        EXPECT_EQ(std::string(failure.MessageText().View()),
                  "Requirement failure at RequirementFailureTest.cpp: " + std::to_string(line) +
                      " (value == 2)");
    }
}

#define TEST_SCHEMA_VERSION 1

TEST(RequirementFailure, RequireAtNamesTheGivenLineWhereverTheCheckSits) {
    int schemaVersion = 3;
    EXPECT_NO_THROW(REQUIRE_AT(35, schemaVersion == 3));
    try {
        REQUIRE_AT(35, schemaVersion < TEST_SCHEMA_VERSION);
        ADD_FAILURE() << "nothing thrown";
    } catch (const RequirementFailure& failure) {
        EXPECT_EQ(std::string(failure.MessageText().View()),
                  "Requirement failure at RequirementFailureTest.cpp: 35 (schemaVersion < "
                  "TEST_SCHEMA_VERSION)");
    }
    // REQUIRE reports the condition as written too, macro names unexpanded.
    try {
        REQUIRE(schemaVersion < TEST_SCHEMA_VERSION);
        ADD_FAILURE() << "nothing thrown";
    } catch (const RequirementFailure& failure) {
        EXPECT_NE(
            std::string(failure.MessageText().View()).find("(schemaVersion < TEST_SCHEMA_VERSION)"),
            std::string::npos);
    }
}

} // namespace
