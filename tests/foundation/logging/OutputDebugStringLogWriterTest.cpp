#include "foundation/logging/OutputDebugStringLogWriter.h"

#include "support/TracedChild.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(OutputDebugStringLogWriter, AcceptsItsOneCategoryExactly) {
    OutputDebugStringLogWriter writer("debug");
    EXPECT_TRUE(writer.Accepts("debug"));
    EXPECT_FALSE(writer.Accepts("Debug"));
    EXPECT_FALSE(writer.Accepts("critical"));
    EXPECT_FALSE(writer.Accepts(""));
}

TEST(OutputDebugStringLogWriter, ReturnsTheMessageEndedWithALineFeed) {
    OutputDebugStringLogWriter writer("debug");
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {{"hello", "hello\n"}, {"hello\n", "hello\n"}, {"a\r", "a\r\n"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(writer.Format("debug", c.message).View(), c.expected) << c.message;
}

TEST(OutputDebugStringLogWriter, SendsLabelledLinesToTheDebuggerAtOnce) {
    auto run = testing_support::RunTracedChild([] {
        OutputDebugStringLogWriter writer("critical");
        writer.Format("critical", "service stopped");
        writer.Format("critical", "");
        return 0;
    });
    if (!run.permitted)
        GTEST_SKIP() << "tracing is not permitted here";
    ASSERT_EQ(run.exitCode, 0);
    std::string label = std::to_string(run.processId);
    EXPECT_EQ(run.standardError, label + " -- service stopped\n" + label + " -- ");
}

} // namespace
