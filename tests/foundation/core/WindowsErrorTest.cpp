#include "foundation/core/WindowsError.h"

#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(WindowsError, MessageTexts) {
    struct Case {
        win32::DWORD code;
        std::string text;
    } cases[] = {
        {5, "Windows Error 0x5: Access is denied."},
        {0x1F, "Windows Error 0x1f: A device attached to the system is not functioning."},
        {1113, "Windows Error 0x459: No mapping for the Unicode character exists in the target "
               "multi-byte code page."},
        {0xDEADBEEF, "Windows Error 0xdeadbeef: unknown error 0xdeadbeef"},
        {0x80090005, "Windows Error 0x80090005: Bad Data."},
        {0, "Windows Error 0x0: The operation completed successfully."},
    };
    for (const auto& c : cases) {
        const Windows::Error error(c.code);
        EXPECT_EQ(error.MessageText().View(), c.text);
        EXPECT_EQ(std::string(error.what()), c.text);
        EXPECT_EQ(DescribeWindowsError(c.code).View(), c.text);
    }
}

TEST(WindowsError, FormatWindowsMessageTrimsAndFallsBack) {
    EXPECT_EQ(FormatWindowsMessage(win32::ERROR_FILE_NOT_FOUND).View(),
              "The system cannot find the file specified.");
    EXPECT_EQ(FormatWindowsMessage(7).View(), "unknown error 0x7");
    int module = 0;
    // A module without a text for the code falls back to the system's messages.
    EXPECT_EQ(FormatWindowsMessage(5, &module).View(), "Access is denied.");
    EXPECT_EQ(FormatWindowsMessage(7, &module).View(), "unknown error 0x7");
    EXPECT_EQ(Windows::Error(5, &module).MessageText().View(),
              "Windows Error 0x5: Access is denied.");
}

TEST(WindowsError, CopyStartsWithEmptyCachesAndAnswersTheSame) {
    const Windows::Error original(5);
    const char* firstWhat = original.what();
    EXPECT_EQ(original.what(), firstWhat) << "the what text is made once";
    Windows::Error copy(original);
    EXPECT_EQ(copy, original);
    EXPECT_STREQ(copy.what(), firstWhat);
    copy = Windows::Error(2);
    EXPECT_EQ(copy.Code(), 2u);
    EXPECT_STREQ(copy.what(), "Windows Error 0x2: The system cannot find the file specified.");
}

win32::DWORD ThrownCode(void (*call)()) {
    try {
        call();
    } catch (const Windows::Error& error) {
        return error.Code();
    }
    return 0;
}

TEST(WindowsError, ThrowingFunctions) {
    win32::SetLastError(0);
    EXPECT_NO_THROW(ThrowLastError());
    EXPECT_NO_THROW(ThrowLastErrorIfFailed(0)) << "a failure with last error 0 is not reported";
    EXPECT_NO_THROW(ThrowWindowsErrorIfNonZero(0));

    win32::SetLastError(win32::ERROR_ACCESS_DENIED);
    EXPECT_NO_THROW(ThrowLastErrorIfFailed(1));
    EXPECT_EQ(ThrownCode([] { ThrowLastErrorIfFailed(0); }), 5u);
    EXPECT_EQ(ThrownCode([] { ThrowLastError(); }), 5u);
    EXPECT_EQ(ThrownCode([] { ThrowWindowsErrorIfNonZero(32); }), 32u);
    win32::SetLastError(0);
}

class SharingViolation : public DebuggableException {};

TEST(WindowsError, RegisteredThrowerDecidesTheClass) {
    auto& throwers = WindowsErrorThrowers();
    throwers[win32::ERROR_SHARING_VIOLATION] = [](win32::DWORD) { throw SharingViolation(); };
    EXPECT_THROW(ThrowWindowsErrorIfNonZero(win32::ERROR_SHARING_VIOLATION), SharingViolation);
    EXPECT_EQ(ThrownCode([] { ThrowWindowsErrorIfNonZero(33); }), 33u);
    throwers.erase(win32::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ThrownCode([] { ThrowWindowsErrorIfNonZero(32); }), 32u);
}

} // namespace
