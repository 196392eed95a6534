#include "win32/ProcessHeap.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessHeapTest, CompactionSucceedsOnTheProcessHeapOnly) {
    int other = 0;
    struct Case {
        const char* what;
        win32::HANDLE heap;
        std::uint32_t injected;
        win32::DWORD error;
    } cases[] = {
        {"the process heap", win32::GetProcessHeap(), 0, win32::ERROR_SUCCESS},
        {"another handle", &other, 0, win32::ERROR_INVALID_HANDLE},
        {"a null handle", nullptr, 0, win32::ERROR_INVALID_HANDLE},
        {"an injected failure", win32::GetProcessHeap(), win32::ERROR_NOT_ENOUGH_MEMORY,
         win32::ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.injected != 0)
            win32::FailNextCall("HeapCompact", c.injected);
        win32::SetLastError(12345);
        EXPECT_EQ(win32::HeapCompact(c.heap, 0), 0u);
        EXPECT_EQ(win32::GetLastError(), c.error);
    }
}

} // namespace
