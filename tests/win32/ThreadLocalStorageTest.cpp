#include "win32/ThreadLocalStorage.h"

#include "win32/ErrorCodes.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ThreadLocalStorage, ValuesArePerThreadAndReadsClearTheLastError) {
    const win32::DWORD slot = win32::TlsAlloc();
    ASSERT_NE(slot, win32::TLS_OUT_OF_INDEXES);
    int mine = 1, theirs = 2;
    ASSERT_TRUE(win32::TlsSetValue(slot, &mine));
    std::thread([&] {
        win32::SetLastError(win32::ERROR_ACCESS_DENIED);
        EXPECT_EQ(win32::TlsGetValue(slot), nullptr);
        EXPECT_EQ(win32::GetLastError(), 0u);
        ASSERT_TRUE(win32::TlsSetValue(slot, &theirs));
        EXPECT_EQ(win32::TlsGetValue(slot), &theirs);
    }).join();
    EXPECT_EQ(win32::TlsGetValue(slot), &mine);
    EXPECT_TRUE(win32::TlsFree(slot));
}

} // namespace
