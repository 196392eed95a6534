#include "support/RecordedLog.h"

#include "foundation/logging/LogStatement.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Tests read the log while the code under test keeps logging from threads of its own: a line
// posted while the lines are being read is recorded all the same, in its place.
TEST(RecordedLog, LinesPostedWhileTheLogIsReadAreAllRecorded) {
    constexpr int lines = 5000;
    testing_support::RecordedLog log({"critical"});
    std::atomic<bool> done = false;
    std::thread poster([&] {
        for (int line = 0; line < lines; ++line) {
            if (IsLogCategoryEnabled("critical"))
                LogStatement("critical") << line;
        }
        done = true;
    });
    std::size_t reads = 0;
    while (!done) {
        static_cast<void>(log.Lines());
        ++reads;
    }
    poster.join();

    const auto recorded = log.Lines();
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(lines)) << "after " << reads << " reads";
    for (int line = 0; line < lines; ++line)
        ASSERT_EQ(recorded[line], "critical: " + std::to_string(line));
}

} // namespace
