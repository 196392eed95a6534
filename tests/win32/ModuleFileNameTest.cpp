#include "win32/ModuleFileName.h"

#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ModuleFileName, NamesTheRunningExecutable) {
    char16_t buffer[4096];
    std::uint32_t length = win32::GetModuleFileNameW(nullptr, buffer, 4096);
    ASSERT_GT(length, 0u);
    std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(std::u16string(buffer, length), std::u16string(expected.begin(), expected.end()));
    EXPECT_EQ(buffer[length], u'\0');
}

TEST(ModuleFileName, ShortBufferIsCutAndReported) {
    char16_t buffer[5];
    win32::SetLastError(0);
    EXPECT_EQ(win32::GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[4], u'\0');
    std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(std::u16string(buffer, 4), std::u16string(expected.begin(), expected.begin() + 4));
}

TEST(ModuleFileName, NamesALoadedLibrary) {
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    char16_t buffer[4096];
    std::uint32_t length = win32::GetModuleFileNameW(library, buffer, 4096);
    std::u16string name(buffer, length);
    EXPECT_TRUE(name.ends_with(u"libz.so.1")) << std::string(name.begin(), name.end());
    dlclose(library);
}

} // namespace
