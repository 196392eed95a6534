#include "service/NerioService.h"

#include "support/RecordedLog.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using testing_support::RecordedLog;

// The stop event is never reset, so the stop callback is proven in a process of its own.
TEST(NerioServiceDeathTest, TheStopCallbackLogsAndSetsTheStopEventForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordedLog log;
            const bool setBefore = GlobalStopEvent.Wait(0);
            OnServiceStop();
            OnServiceStop();
            for (const std::string& line : log.Lines())
                std::cerr << line << "|";
            std::exit(!setBefore && GlobalStopEvent.Wait(0) && GlobalStopEvent.Wait(0) ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "^critical: Nerio received stop request\\|critical: Nerio received stop request\\|$");
}

} // namespace
