#include "win32/ChildLifetime.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace win32;
using namespace std::chrono_literals;

struct Forked {
    pid_t processId = 0;
    pid_t group = 0;
};

// Forks a child that waits for ever from a thread that ends at once, inside a scope or not.
Forked ForkFromThread(bool tied) {
    Forked forked;
    std::thread([&] {
        std::optional<ChildLifetimeScope> scope;
        if (tied)
            scope.emplace();
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const pid_t child = ::fork();
        if (child == 0) {
            [[maybe_unused]] ssize_t ignored = ::write(ready[1], "r", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        [[maybe_unused]] ssize_t ignored = ::read(ready[0], &byte, 1); // it runs, tied or not
        ::close(ready[0]);
        forked = {child, ::getpgid(child)};
    }).join();
    return forked;
}

// Waits for the child, ended first with SIGTERM when it still runs: the signal that ended it.
int Reap(pid_t child) {
    if (!WaitForChildEnd(static_cast<DWORD>(child), 0))
        ::kill(child, SIGTERM);
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return 0;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(ChildLifetime, AChildForkedInTheScopeLeadsAGroupAndEndsWithTheForkingThread) {
    const Forked forked = ForkFromThread(true);
    ASSERT_GT(forked.processId, 0);
    EXPECT_EQ(forked.group, forked.processId);
    EXPECT_TRUE(WaitForChildEnd(static_cast<DWORD>(forked.processId), 5000));
    EXPECT_EQ(Reap(forked.processId), SIGKILL);
}

TEST(ChildLifetime, AChildForkedOutsideTheScopeStaysInTheGroupAndOutlivesTheThread) {
    const Forked forked = ForkFromThread(false);
    ASSERT_GT(forked.processId, 0);
    EXPECT_EQ(forked.group, ::getpgrp());
    EXPECT_FALSE(WaitForChildEnd(static_cast<DWORD>(forked.processId), 100));
    EXPECT_EQ(Reap(forked.processId), SIGTERM);
}

TEST(ChildLifetime, WaitForChildEndLeavesTheEndedChildToBeWaitedFor) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const DWORD processId = static_cast<DWORD>(child);
    const auto waiting = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForChildEnd(processId, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - waiting, 100ms);
    ::kill(child, SIGKILL);
    EXPECT_TRUE(WaitForChildEnd(processId, 5000));
    EXPECT_TRUE(WaitForChildEnd(processId, 0));
    EXPECT_EQ(Reap(child), SIGKILL);
    // Waited for, it is no child of this process any more; nor is the first process.
    EXPECT_FALSE(WaitForChildEnd(processId, 0));
    EXPECT_FALSE(WaitForChildEnd(1, 0));
}

} // namespace
