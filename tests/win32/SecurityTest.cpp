#include "win32/Security.h"

#include "support/TemporaryDirectory.h"
#include "win32/Accounts.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FolderEntries.h"
#include "win32/LastError.h"
#include "win32/internal/UidFromSid.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;

struct WellKnownSid {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        EXPECT_EQ(CreateWellKnownSid(type, nullptr, bytes, &size), TRUE);
    }
};

EXPLICIT_ACCESS_W EntryFor(const void* sid, DWORD inheritance = NO_INHERITANCE) {
    return {
        GENERIC_ALL, SET_ACCESS, inheritance, {TRUSTEE_IS_SID, TRUSTEE_IS_WELL_KNOWN_GROUP, sid}};
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void MakeFile(const std::string& path, mode_t mode) {
    std::ofstream(path) << "content";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

DWORD ApplyOwnerAndFullControl(const std::string& path) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    EXPLICIT_ACCESS_W entry = EntryFor(administrators.bytes);
    PACL acl = nullptr;
    EXPECT_EQ(SetEntriesInAclW(1, &entry, nullptr, &acl), ERROR_SUCCESS);
    DWORD result = SetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                             PROTECTED_DACL_SECURITY_INFORMATION,
                                         administrators.bytes, nullptr, acl, nullptr);
    LocalFree(acl);
    return result;
}

TEST(Security, WellKnownSidsAreRootAndNeedRoomForThemselves) {
    for (auto type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
        WellKnownSid sid(type);
        uid_t uid = 1234;
        ASSERT_TRUE(UidFromSid(sid.bytes, uid));
        EXPECT_EQ(uid, 0u);
    }
    BYTE small[4];
    DWORD size = sizeof small;
    EXPECT_EQ(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, small, &size), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 16u); // revision, count, authority and two sub-authorities
}

TEST(Security, SetAccessReplacesTheTrusteesEntryAndKeepsOthers) {
    WellKnownSid system(WinLocalSystemSid);
    ACL old;
    old.entries = {{0, 0x1, NO_INHERITANCE}, {4242, 0x2, NO_INHERITANCE}};
    EXPLICIT_ACCESS_W entries[] = {
        EntryFor(system.bytes, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
        {GENERIC_ALL,
         SET_ACCESS,
         NO_INHERITANCE,
         {TRUSTEE_IS_NAME, TRUSTEE_IS_USER, "CURRENT_USER"}},
    };
    PACL merged = nullptr;
    ASSERT_EQ(SetEntriesInAclW(2, entries, &old, &merged), ERROR_SUCCESS);
    ASSERT_EQ(merged->entries.size(), ::geteuid() == 0 ? 2u : 3u);
    EXPECT_EQ(merged->entries[0].trustee, 4242u);
    EXPECT_EQ(merged->entries.back().trustee, ::geteuid());
    LocalFree(merged);

    PACL fresh = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, entries, nullptr, &fresh), ERROR_SUCCESS);
    ASSERT_EQ(fresh->entries.size(), 1u);
    EXPECT_EQ(fresh->entries[0].inheritance, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
    LocalFree(fresh);

    EXPLICIT_ACCESS_W unknown = {
        GENERIC_ALL, SET_ACCESS, NO_INHERITANCE, {TRUSTEE_IS_NAME, TRUSTEE_IS_USER, "SOMEONE"}};
    EXPECT_EQ(SetEntriesInAclW(1, &unknown, nullptr, &fresh), ERROR_NONE_MAPPED);
}

TEST(Security, ApplyingRulesLeavesOnlyOwnerAccessAndKeepsExecuteBit) {
    testing_support::TemporaryDirectory dir;
    struct Case {
        std::string name;
        bool directory;
        mode_t before;
        mode_t after;
    } cases[] = {
        {"folder", true, 0777, 0700},
        {"script", false, 0755, 0700},
        {"data", false, 0666, 0600},
        {"locked", false, 0400, 0600},
    };
    for (const auto& c : cases) {
        std::string path = dir / c.name;
        if (c.directory) {
            ASSERT_EQ(::mkdir(path.c_str(), c.before), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        } else {
            MakeFile(path, c.before);
        }
        EXPECT_EQ(ApplyOwnerAndFullControl(path), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(ModeOf(path), c.after) << c.name;
    }
}

TEST(Security, LinksAreNeverFollowedNorChanged) {
    testing_support::TemporaryDirectory dir;
    std::string target = dir / "outside";
    MakeFile(target, 0644);
    std::string link = dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(ApplyOwnerAndFullControl(link), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(target), 0644u);
}

// A path that turns into a link to another file between the look and the change must not
// carry the change over to that file.
TEST(Security, PathSwappedForALinkMeanwhileLeavesTheTargetAlone) {
    testing_support::TemporaryDirectory dir;
    std::string victim = dir / "victim";
    MakeFile(victim, 0644);
    std::string path = dir / "entry";
    std::string link = dir / "entry.link";
    std::string file = dir / "entry.file";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        for (bool toLink = true; !done; toLink = !toLink) {
            if (toLink) {
                ::link(link.c_str(), (dir / "entry.tmp").c_str());
            } else {
                std::ofstream(file) << "x";
                ::link(file.c_str(), (dir / "entry.tmp").c_str());
                ::unlink(file.c_str());
            }
            ::rename((dir / "entry.tmp").c_str(), path.c_str());
        }
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until && ModeOf(victim) == 0644)
        ApplyOwnerAndFullControl(path);
    done = true;
    swapper.join();
    EXPECT_EQ(ModeOf(victim), 0644u);
}

// Through a handle, what was opened is what is read and changed, whatever the path names by
// then; a link opened as itself is a leaf.
TEST(Security, AHandleActsOnWhatItOpened) {
    testing_support::TemporaryDirectory dir;
    std::string victim = dir / "victim";
    MakeFile(victim, 0644);
    std::string entry = dir / "entry";
    MakeFile(entry, 0644);
    HANDLE opened = OpenEntryW(nullptr, entry.c_str());
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    ASSERT_EQ(::rename(entry.c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), entry.c_str()), 0);

    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    EXPLICIT_ACCESS_W full = EntryFor(administrators.bytes);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &full, nullptr, &acl), ERROR_SUCCESS);
    EXPECT_EQ(SetSecurityInfo(opened, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              administrators.bytes, nullptr, acl, nullptr),
              ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    EXPECT_EQ(GetSecurityInfo(opened, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    WORD control = 0;
    DWORD revision = 0;
    EXPECT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    LocalFree(descriptor);
    CloseHandle(opened);
    EXPECT_EQ(ModeOf(dir / "moved"), 0600u);
    EXPECT_EQ(ModeOf(victim), 0644u);

    HANDLE link = OpenEntryW(nullptr, entry.c_str());
    EXPECT_EQ(SetSecurityInfo(link, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              acl, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(victim), 0644u);
    CloseHandle(link);
    LocalFree(acl);
    EXPECT_EQ(SetSecurityInfo(link, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr),
              ERROR_INVALID_HANDLE);
}

TEST(Security, ProtectedMeansNoAccessBeyondTheOwner) {
    testing_support::TemporaryDirectory dir;
    std::string path = dir / "folder";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    auto control = [&] {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL dacl = nullptr;
        EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &dacl, nullptr, &descriptor),
                  ERROR_SUCCESS);
        WORD bits = 0;
        DWORD revision = 0;
        EXPECT_EQ(GetSecurityDescriptorControl(descriptor, &bits, &revision), TRUE);
        LocalFree(descriptor);
        return bits;
    };
    EXPECT_EQ(control(), SE_DACL_AUTO_INHERITED);
    ASSERT_EQ(ApplyOwnerAndFullControl(path), ERROR_SUCCESS);
    EXPECT_EQ(control(), SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED);
}

TEST(Security, MissingPathsAndInjectedFailuresGiveTheirCodes) {
    testing_support::TemporaryDirectory dir;
    EXPECT_EQ(ApplyOwnerAndFullControl(dir / "absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ApplyOwnerAndFullControl(dir / "absent/deeper"), ERROR_PATH_NOT_FOUND);
    FailNextCall("SetNamedSecurityInfoW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(ApplyOwnerAndFullControl(dir.Path()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ApplyOwnerAndFullControl(dir.Path()), ERROR_SUCCESS);
}

// The owner the process gives what it makes: the Administrators for root, as files it made
// describe their owner.
TEST(Security, TheTokenOwnerIsTheOwnerOfWhatTheProcessMakes) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenOwner, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetTokenInformation(token, TokenOwner, buffer.data(), needed, &needed));
    PSID tokenOwner = reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;

    testing_support::TemporaryDirectory dir;
    const std::string made = dir / "made";
    std::ofstream(made) << "x";
    PSID fileOwner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(made.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    &fileOwner, nullptr, nullptr, nullptr, &descriptor),
              ERROR_SUCCESS);
    EXPECT_TRUE(EqualSid(tokenOwner, fileOwner));
    if (::geteuid() == 0) {
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        ASSERT_TRUE(
            CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
        EXPECT_TRUE(EqualSid(tokenOwner, administrators));
        // Another user's file has another owner.
        ASSERT_EQ(::chown(made.c_str(), 65534, static_cast<gid_t>(-1)), 0);
        LocalFree(descriptor);
        ASSERT_EQ(GetNamedSecurityInfoW(made.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                        &fileOwner, nullptr, nullptr, nullptr, &descriptor),
                  ERROR_SUCCESS);
        EXPECT_FALSE(EqualSid(tokenOwner, fileOwner));
    }
    LocalFree(descriptor);
    BYTE malformed[8] = {};
    EXPECT_FALSE(EqualSid(tokenOwner, malformed));
    CloseTokenHandle(token);
}

TEST(Security, TakeOwnershipPrivilegeCanBeEnabled) {
    HANDLE token = nullptr;
    ASSERT_EQ(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token),
              TRUE);
    LUID luid{};
    ASSERT_EQ(LookupPrivilegeValueW(nullptr, "SeTakeOwnershipPrivilege", &luid), TRUE);
    ASSERT_EQ(AdjustTokenPrivileges(token, luid, SE_PRIVILEGE_ENABLED), TRUE);
    EXPECT_EQ(IsPrivilegeEnabled("SeTakeOwnershipPrivilege"), ::geteuid() == 0);
    EXPECT_EQ(CloseTokenHandle(token), TRUE);
    EXPECT_EQ(LookupPrivilegeValueW(nullptr, "SeMadeUpPrivilege", &luid), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
}

} // namespace
