#include "win32/CurrentThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string NameOfThisThread() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(CurrentThread, NamesTheCallingThreadAndCutsAtWholeCharacters) {
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"Logging", "Logging"},
        {"Main Thread", "Main Thread"},
        {"PeriodicTasks", "PeriodicTasks"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"sixteen bytes ok", "sixteen bytes o"},
        // 14 ASCII bytes and a two-byte character: the character does not fit and is dropped.
        {"fourteen bytes\xC3\xA9", "fourteen bytes"},
    };
    for (const auto& c : cases) {
        std::string seen;
        std::thread([&] {
            win32::SetCurrentThreadDescription(c.given);
            seen = NameOfThisThread();
        }).join();
        EXPECT_EQ(seen, c.expected) << c.given;
    }
}

TEST(CurrentThread, NullNameChangesNothing) {
    std::string seen;
    std::thread([&] {
        win32::SetCurrentThreadDescription("before");
        win32::SetCurrentThreadDescription(nullptr);
        seen = NameOfThisThread();
    }).join();
    EXPECT_EQ(seen, "before");
}

} // namespace

namespace {

TEST(CurrentThread, IdsDifferBetweenLiveThreadsAndTheMainThreadsIsTheProcessId) {
    EXPECT_EQ(win32::GetCurrentThreadId(), static_cast<win32::DWORD>(::getpid()));
    win32::DWORD other = 0;
    std::thread([&] { other = win32::GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, win32::GetCurrentThreadId());
}

} // namespace
