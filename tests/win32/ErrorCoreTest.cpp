#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/SystemMessages.h"
#include "win32/TypeName.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/SystemRoot.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(LastError, IsKeptPerThread) {
    win32::SetLastError(5);
    win32::DWORD seenByOtherThread = 1234;
    std::thread([&] { seenByOtherThread = win32::GetLastError(); }).join();
    EXPECT_EQ(seenByOtherThread, 0u);
    EXPECT_EQ(win32::GetLastError(), 5u);
    win32::SetLastError(0);
}

TEST(SystemMessages, KnownCodesEndInCrLf) {
    struct Case {
        std::uint32_t code;
        std::string_view text;
    } cases[] = {
        {5, "Access is denied.\r\n"},
        {2, "The system cannot find the file specified.\r\n"},
        {1113,
         "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
        {0x8009000B, "Key not valid for use in specified state.\r\n"},
    };
    for (const auto& c : cases) {
        auto text = win32::SystemMessageText(c.code);
        ASSERT_TRUE(text.has_value()) << c.code;
        EXPECT_EQ(*text, c.text);
    }
}

TEST(SystemMessages, UnknownCodeHasNoText) {
    EXPECT_FALSE(win32::SystemMessageText(0xDEADBEEF).has_value());
    EXPECT_FALSE(win32::SystemMessageText(7).has_value());
}

TEST(ErrnoMapping, FamiliesDecideAmbiguousCodes) {
    using win32::OperationFamily;
    struct Case {
        int errnoValue;
        OperationFamily family;
        std::uint32_t expected;
    } cases[] = {
        {ENOENT, OperationFamily::File, win32::ERROR_FILE_NOT_FOUND},
        {ENOENT, OperationFamily::Library, win32::ERROR_MOD_NOT_FOUND},
        {EACCES, OperationFamily::File, win32::ERROR_ACCESS_DENIED},
        {EPERM, OperationFamily::Directory, win32::ERROR_ACCESS_DENIED},
        {EEXIST, OperationFamily::File, win32::ERROR_FILE_EXISTS},
        {EEXIST, OperationFamily::Directory, win32::ERROR_ALREADY_EXISTS},
        {ENOSPC, OperationFamily::File, win32::ERROR_DISK_FULL},
        {ENAMETOOLONG, OperationFamily::File, win32::ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, OperationFamily::Directory, win32::ERROR_DIR_NOT_EMPTY},
        {EXDEV, OperationFamily::Directory, win32::ERROR_NOT_SAME_DEVICE},
        // A file in the way of a path is a missing path; a directory call on a file, 267.
        {ENOTDIR, OperationFamily::File, win32::ERROR_PATH_NOT_FOUND},
        {ENOTDIR, OperationFamily::Directory, win32::ERROR_DIRECTORY},
        // Writing a running program is the sharing violation Windows reports for it.
        {ETXTBSY, OperationFamily::File, win32::ERROR_SHARING_VIOLATION},
        {EDQUOT, OperationFamily::File, win32::ERROR_DISK_FULL},
        {EROFS, OperationFamily::File, win32::ERROR_ACCESS_DENIED},
        {EMFILE, OperationFamily::File, win32::ERROR_TOO_MANY_OPEN_FILES},
        {0, OperationFamily::Other, win32::ERROR_SUCCESS},
        // Sockets speak Winsock codes; a write to a reset peer is a reset, not a broken pipe.
        {EAGAIN, OperationFamily::Socket, win32::WSAEWOULDBLOCK},
        {EPIPE, OperationFamily::Socket, win32::WSAECONNRESET},
        {ECONNRESET, OperationFamily::Socket, win32::WSAECONNRESET},
        {EMFILE, OperationFamily::Socket, win32::WSAEMFILE},
        {EADDRINUSE, OperationFamily::Socket, win32::WSAEADDRINUSE},
        {EINTR, OperationFamily::Socket, win32::WSAEINTR},
        {EINPROGRESS, OperationFamily::Socket, win32::WSAEINPROGRESS},
        {ENOTSOCK, OperationFamily::Socket, win32::WSAENOTSOCK},
        {0, OperationFamily::Socket, win32::ERROR_SUCCESS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::Win32ErrorFromErrno(c.errnoValue, c.family), c.expected)
            << "errno " << c.errnoValue;
}

TEST(ErrnoMapping, MissingParentIsPathNotFound) {
    testing_support::TemporaryDirectory dir;
    std::string missingFile = dir / "absent.txt";
    std::string missingParent = dir / "absent/file.txt";
    EXPECT_EQ(win32::Win32ErrorFromErrnoForPath(ENOENT, win32::OperationFamily::File,
                                                missingFile.c_str()),
              win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win32::Win32ErrorFromErrnoForPath(ENOENT, win32::OperationFamily::File,
                                                missingParent.c_str()),
              win32::ERROR_PATH_NOT_FOUND);
    std::ofstream(dir / "file") << "x";
    std::string parentIsAFile = dir / "file/child.txt";
    EXPECT_EQ(win32::Win32ErrorFromErrnoForPath(ENOENT, win32::OperationFamily::File,
                                                parentIsAFile.c_str()),
              win32::ERROR_PATH_NOT_FOUND);
}

TEST(FailureHook, FailsOnlyTheArmedOperationTheArmedNumberOfTimes) {
    win32::ClearInjectedFailures();
    EXPECT_EQ(win32::TakeInjectedFailure("CreateFileW"), 0u);
    win32::FailNextCall("CreateFileW", win32::ERROR_SHARING_VIOLATION, 2);
    EXPECT_EQ(win32::TakeInjectedFailure("WriteFile"), 0u);
    EXPECT_EQ(win32::TakeInjectedFailure("CreateFileW"), win32::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(win32::TakeInjectedFailure("CreateFileW"), win32::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(win32::TakeInjectedFailure("CreateFileW"), 0u);
}

TEST(FailureHook, RunsAnArmedActionOnceAndLetsTheCallGoOn) {
    win32::ClearInjectedFailures();
    int runs = 0;
    win32::RunBeforeNextCall("FlushFileBuffers", [&] {
        ++runs;
        // The action may enter the stand-in itself.
        EXPECT_EQ(win32::TakeInjectedFailure("FlushFileBuffers"), 0u);
    });
    EXPECT_EQ(win32::TakeInjectedFailure("WriteFile"), 0u);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(win32::TakeInjectedFailure("FlushFileBuffers"), 0u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(win32::TakeInjectedFailure("FlushFileBuffers"), 0u);
    EXPECT_EQ(runs, 1);
}

TEST(FailureHook, ClearDisarms) {
    win32::FailNextCall("ReadFile", win32::ERROR_HANDLE_EOF);
    win32::ClearInjectedFailures();
    EXPECT_EQ(win32::TakeInjectedFailure("ReadFile"), 0u);
}

namespace Outer {
struct Inner {};
} // namespace Outer

TEST(TypeName, SpellsClassAndQualifiedName) {
    EXPECT_EQ(win32::ClassTypeName(typeid(Outer::Inner)),
              "class (anonymous namespace)::Outer::Inner");
    EXPECT_EQ(win32::ClassTypeName(typeid(std::exception)), "class std::exception");
}

TEST(SystemRoot, FollowsTheEnvironment) {
    testing_support::TemporarySystemRoot root;
    EXPECT_EQ(win32::SystemRoot(), root.Path());
}

} // namespace
