#include "win32/ThrownException.h"

#include "win32/CurrentThread.h"
#include "win32/MiniDump.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Outside an unnamed namespace, so that the test program exports their names.
namespace thrown_exception_test {

[[gnu::noinline]] void ThrowFirst() {
    throw std::runtime_error("first");
}

[[gnu::noinline]] void ThrowSecond() {
    throw std::logic_error("second");
}

} // namespace thrown_exception_test

namespace {

using namespace win32;
using namespace thrown_exception_test;

// The exported function a recorded return address lies in.
std::string FunctionAt(const void* address) {
    Dl_info info{};
    if (!dladdr(static_cast<const char*>(address) - 1, &info) || !info.dli_saddr)
        return "?";
    return info.dli_saddr == reinterpret_cast<void*>(&ThrowFirst)    ? "ThrowFirst"
           : info.dli_saddr == reinterpret_cast<void*>(&ThrowSecond) ? "ThrowSecond"
                                                                     : "other";
}

ThrownException Caught(void (*thrower)()) {
    try {
        thrower();
    } catch (...) {
        return CurrentThrownException();
    }
    return {};
}

TEST(ThrownException, RecordsTheThrowSiteWhileRecording) {
    ThrownException unrecorded = Caught(ThrowFirst);
    EXPECT_TRUE(unrecorded.exception);
    EXPECT_EQ(unrecorded.frameCount, 0u);

    ThrowRecording recording;
    ThrownException thrown = Caught(ThrowFirst);
    ASSERT_TRUE(thrown.exception);
    EXPECT_EQ(thrown.threadId, GetCurrentThreadId());
    ASSERT_GT(thrown.frameCount, 2u);
    // The recording's own frames are not part of it.
    EXPECT_EQ(FunctionAt(thrown.frames[0]), "ThrowFirst");

    // A throw inside the C++ library is recorded too.
    try {
        static_cast<void>(std::vector<int>().at(1));
    } catch (...) {
        EXPECT_GT(CurrentThrownException().frameCount, 0u);
    }
    // Recording belongs to the thread that asked for it.
    std::thread([] { EXPECT_EQ(Caught(ThrowFirst).frameCount, 0u); }).join();
}

TEST(ThrownException, FindsTheThrowOfTheExceptionBeingHandled) {
    ThrowRecording recording;
    ThrownException rethrown;
    try {
        ThrowFirst();
    } catch (...) {
        // Another exception thrown and handled meanwhile does not take its place.
        Caught(ThrowSecond);
        try {
            throw;
        } catch (...) {
            rethrown = CurrentThrownException();
        }
    }
    ASSERT_GT(rethrown.frameCount, 0u);
    EXPECT_EQ(FunctionAt(rethrown.frames[0]), "ThrowFirst");

    std::exception_ptr kept = Caught(ThrowFirst).exception;
    Caught(ThrowSecond);
    try {
        std::rethrow_exception(kept);
    } catch (...) {
        rethrown = CurrentThrownException();
    }
    ASSERT_GT(rethrown.frameCount, 0u);
    EXPECT_EQ(FunctionAt(rethrown.frames[0]), "ThrowFirst");
}

} // namespace
