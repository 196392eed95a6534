#include "foundation/threads/ThreadLabel.h"

#include "foundation/threads/Thread.h"
#include "win32/CurrentThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <string>

namespace {

// Runs the function on a thread of the program's own, whose name is disposed when it ends.
template <typename Function>
void OnOwnThread(Function function) {
    CallableFunction body(function);
    StartCallableThread(&body).Join();
}

TEST(ThreadLabel, IsTheIdAloneUntilTheThreadIsNamed) {
    std::string id, unnamed, named, renamed;
    char systemName[16] = {};
    OnOwnThread([&] {
        id = std::to_string(win32::GetCurrentThreadId());
        unnamed = CurrentThreadLabel().View();
        SetCurrentThreadName("Logging");
        named = CurrentThreadLabel().View();
        pthread_getname_np(pthread_self(), systemName, sizeof systemName);
        SetCurrentThreadName("PeriodicTasks");
        renamed = CurrentThreadLabel().View();
    });
    EXPECT_EQ(unnamed, id);
    EXPECT_EQ(named, "Logging (" + id + ")");
    EXPECT_STREQ(systemName, "Logging");
    EXPECT_EQ(renamed, "PeriodicTasks (" + id + ")");
}

TEST(ThreadLabel, NamesBelongToTheirThread) {
    std::string other;
    OnOwnThread([] { SetCurrentThreadName("Main Thread"); });
    OnOwnThread([&] { other = CurrentThreadLabel().View(); });
    EXPECT_EQ(other.find('('), std::string::npos) << other;
}

} // namespace
