#include "foundation/core/ByteBuffer.h"
#include "foundation/core/LocalMemoryHolder.h"
#include "foundation/threads/AutoHandle.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LocalMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalMemoryHolder, ReleasesItsBlockAndReportsAFailedRelease) {
    {
        LocalMemoryHolder holder(win32::LocalAlloc(win32::LMEM_ZEROINIT, 32));
        ASSERT_NE(holder.Get(), nullptr);
    } // freed here; the leak checker would report it otherwise

    LocalMemoryHolder failing(win32::LocalAlloc(win32::LMEM_FIXED, 8));
    win32::FailNextCall("LocalFree", win32::ERROR_INVALID_HANDLE);
    EXPECT_THROW(failing.Release(), LocalFreeFailed);
    EXPECT_EQ(failing.Get(), nullptr);

    // The destructor swallows the failure.
    win32::FailNextCall("LocalFree", win32::ERROR_INVALID_HANDLE);
    EXPECT_NO_THROW({ LocalMemoryHolder dropped(win32::LocalAlloc(win32::LMEM_FIXED, 8)); });
    win32::ClearInjectedFailures();
}

TEST(AutoHandle, ClosesItsHandleOnce) {
    win32::HANDLE event = win32::CreateEventW(nullptr, win32::TRUE, win32::FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        AutoHandle holder(event);
        AutoHandle moved(std::move(holder));
        EXPECT_FALSE(holder.IsValid());
        EXPECT_TRUE(moved.IsValid());
    }
    // Already closed by the holder.
    EXPECT_EQ(win32::CloseHandle(event), win32::FALSE);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);

    win32::HANDLE kept = win32::CreateEventW(nullptr, win32::TRUE, win32::FALSE, nullptr);
    AutoHandle detached(kept);
    EXPECT_EQ(detached.Detach(), kept);
    EXPECT_EQ(win32::CloseHandle(kept), win32::TRUE);
}

TEST(ByteBuffer, ExposesItsFixedSize) {
    ByteBuffer buffer(100);
    EXPECT_EQ(buffer.Size(), 100u);
    EXPECT_EQ(buffer.Bytes().Length(), 100u);
    ByteWindow window = buffer.Window();
    EXPECT_EQ(window.Room(), 100u);
}

} // namespace
