#include "win32/ConsoleControl.h"

#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

using namespace win32;
using namespace std::chrono_literals;

struct Delivery {
    DWORD event;
    bool onOwnThread;
};

std::atomic<int> deliveries{0};
std::vector<Delivery> firstHandlerSaw;
std::vector<Delivery> lastHandlerSaw;
std::thread::id testThread;
std::atomic<bool> lastHandlerTakesIt{true};

BOOL FirstHandler(DWORD event) {
    firstHandlerSaw.push_back({event, std::this_thread::get_id() != testThread});
    ++deliveries;
    return TRUE;
}

BOOL LastHandler(DWORD event) {
    lastHandlerSaw.push_back({event, std::this_thread::get_id() != testThread});
    if (lastHandlerTakesIt)
        ++deliveries;
    return lastHandlerTakesIt ? TRUE : FALSE;
}

bool WaitForDeliveries(int count) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
        if (deliveries == count)
            return true;
    }
    return false;
}

TEST(ConsoleControl, SignalsReachTheHandlersFromTheLastOn) {
    testThread = std::this_thread::get_id();
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction before {};
    sigaction(SIGTERM, &ignored, &before);

    ASSERT_TRUE(SetConsoleCtrlHandler(FirstHandler, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(LastHandler, TRUE));
    raise(SIGINT);
    ASSERT_TRUE(WaitForDeliveries(1));
    lastHandlerTakesIt = false;
    raise(SIGTERM);
    ASSERT_TRUE(WaitForDeliveries(2));

    ASSERT_EQ(lastHandlerSaw.size(), 2u);
    EXPECT_EQ(lastHandlerSaw[0].event, CTRL_C_EVENT);
    EXPECT_EQ(lastHandlerSaw[1].event, CTRL_BREAK_EVENT);
    // The first handler hears only what the last one declined.
    ASSERT_EQ(firstHandlerSaw.size(), 1u);
    EXPECT_EQ(firstHandlerSaw[0].event, CTRL_BREAK_EVENT);
    EXPECT_TRUE(firstHandlerSaw[0].onOwnThread);
    EXPECT_TRUE(lastHandlerSaw[0].onOwnThread);

    EXPECT_TRUE(SetConsoleCtrlHandler(LastHandler, FALSE));
    EXPECT_FALSE(SetConsoleCtrlHandler(LastHandler, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SetConsoleCtrlHandler(FirstHandler, FALSE));
    // Without handlers the signal is handled as before.
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGTERM, &before, nullptr);
    EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
}

std::atomic<DWORD> lastEvent{0xFFFFFFFF};

// The terminal's Ctrl-C is SIGINT, its Ctrl-\ SIGQUIT; a stop asked for by another program is
// SIGTERM. With a handler added, none of them ends the process.
TEST(ConsoleControl, EachStopSignalArrivesAsItsEvent) {
    const struct Case {
        int signal;
        DWORD event;
    } cases[] = {{SIGINT, CTRL_C_EVENT}, {SIGQUIT, CTRL_BREAK_EVENT}, {SIGTERM, CTRL_BREAK_EVENT}};
    const PHANDLER_ROUTINE recorder = [](DWORD event) -> BOOL {
        lastEvent = event;
        return TRUE;
    };
    ASSERT_TRUE(SetConsoleCtrlHandler(recorder, TRUE));
    for (const Case& c : cases) {
        lastEvent = 0xFFFFFFFF;
        raise(c.signal);
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             lastEvent == 0xFFFFFFFF && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(lastEvent, c.event) << c.signal;
    }
    EXPECT_TRUE(SetConsoleCtrlHandler(recorder, FALSE));
}

TEST(ConsoleControl, ASignalNobodyTakesEndsTheProcess) {
    EXPECT_EXIT(
        {
            SetConsoleCtrlHandler([](DWORD) -> BOOL { return FALSE; }, TRUE);
            raise(SIGTERM);
            std::this_thread::sleep_for(10s);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
