#include "win32/Security.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/NativePath.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/FileSecurity.h"
#include "win32/internal/KernelObjectTable.h"
#include "win32/internal/SidLayout.h"
#include "win32/internal/UidFromSid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace win32 {

static_assert(std::is_same_v<uid_t, decltype(AccessEntry::trustee)>);

namespace {

using detail::AdministratorsAliasRid;
using detail::BuiltinDomainRid;
using detail::LocalSystemRid;
using detail::NtAuthority;
using detail::SubAuthority;
using detail::UnixUserAuthority;
using detail::UnixUsersDomainRid;
using detail::WriteSid;

constexpr uid_t kRoot = 0;

bool ResolveTrustee(const TRUSTEE_W& trustee, uid_t& uid) {
    if (trustee.TrusteeForm == TRUSTEE_IS_SID)
        return UidFromSid(trustee.ptstrName, uid);
    if (trustee.TrusteeForm == TRUSTEE_IS_NAME && trustee.ptstrName &&
        std::strcmp(static_cast<const char*>(trustee.ptstrName), CURRENT_USER_TRUSTEE_NAME) == 0) {
        uid = ::geteuid();
        return true;
    }
    return false;
}

constexpr mode_t kGroupAndOther = S_IRWXG | S_IRWXO;

// The DACL that mode bits express: one entry for the owner, and one for everyone else when
// the group or others have any access (recorded under an id no user has).
constexpr uid_t kEveryone = static_cast<uid_t>(-2);

void DescribeMode(const struct stat& info, ACL& dacl) {
    if (info.st_mode & S_IRWXU)
        dacl.entries.push_back({info.st_uid, GENERIC_ALL, NO_INHERITANCE});
    if (info.st_mode & kGroupAndOther)
        dacl.entries.push_back({kEveryone, GENERIC_ALL, NO_INHERITANCE});
}

std::mutex privilegeLock;
std::set<std::string>& EnabledPrivileges() {
    static std::set<std::string> enabled;
    return enabled;
}

} // namespace

void LocalFree(LocalAllocation* allocation) noexcept {
    delete allocation;
}

BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID, PSID sid, DWORD* size) {
    if (DWORD injected = TakeInjectedFailure("CreateWellKnownSid")) {
        SetLastError(injected);
        return FALSE;
    }
    BYTE made[SECURITY_MAX_SID_SIZE];
    DWORD length;
    switch (type) {
    case WinBuiltinAdministratorsSid:
        length = WriteSid(NtAuthority, {BuiltinDomainRid, AdministratorsAliasRid}, made);
        break;
    case WinLocalSystemSid:
        length = WriteSid(NtAuthority, {LocalSystemRid}, made);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!size || !sid || *size < length) {
        if (size)
            *size = length;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(sid, made, length);
    *size = length;
    return TRUE;
}

bool UidFromSid(const void* sid, uid_t& uid) {
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    if (!bytes || bytes[0] != 1)
        return false;
    const int count = bytes[1];
    const BYTE authority = bytes[7];
    if (authority == NtAuthority && count == 1 && SubAuthority(bytes, 0) == LocalSystemRid) {
        uid = kRoot;
        return true;
    }
    if (authority == NtAuthority && count == 2 && SubAuthority(bytes, 0) == BuiltinDomainRid &&
        SubAuthority(bytes, 1) == AdministratorsAliasRid) {
        uid = kRoot;
        return true;
    }
    if (authority == UnixUserAuthority && count == 2 &&
        SubAuthority(bytes, 0) == UnixUsersDomainRid) {
        uid = static_cast<uid_t>(SubAuthority(bytes, 1));
        return true;
    }
    return false;
}

DWORD SetEntriesInAclW(DWORD count, const EXPLICIT_ACCESS_W* entries, const ACL* oldAcl,
                       PACL* newAcl) {
    if (!newAcl || (count && !entries))
        return ERROR_INVALID_PARAMETER;
    if (DWORD injected = TakeInjectedFailure("SetEntriesInAclW"))
        return injected;
    auto* acl = new ACL;
    if (oldAcl)
        acl->entries = oldAcl->entries;
    for (DWORD i = 0; i < count; ++i) {
        uid_t trustee;
        if (!ResolveTrustee(entries[i].Trustee, trustee)) {
            delete acl;
            return ERROR_NONE_MAPPED;
        }
        if (entries[i].grfAccessMode == SET_ACCESS)
            std::erase_if(acl->entries,
                          [&](const AccessEntry& entry) { return entry.trustee == trustee; });
        if (entries[i].grfAccessMode == SET_ACCESS || entries[i].grfAccessMode == GRANT_ACCESS)
            acl->entries.push_back(
                {trustee, entries[i].grfAccessPermissions, entries[i].grfInheritance});
    }
    *newAcl = acl;
    return ERROR_SUCCESS;
}

namespace {

// The descriptor that owner and mode bits describe, handed out as GetNamedSecurityInfoW does.
DWORD DescribeSecurity(const struct stat& info, PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                       PSECURITY_DESCRIPTOR* descriptor) {
    auto* made = new SECURITY_DESCRIPTOR;
    WriteSid(UnixUserAuthority, {UnixUsersDomainRid, static_cast<DWORD>(info.st_uid)},
             made->ownerSid);
    if (info.st_uid == kRoot)
        WriteSid(NtAuthority, {BuiltinDomainRid, AdministratorsAliasRid}, made->ownerSid);
    DescribeMode(info, made->dacl);
    made->control = SE_DACL_AUTO_INHERITED;
    if ((info.st_mode & kGroupAndOther) == 0)
        made->control |= SE_DACL_PROTECTED;
    if (owner)
        *owner = made->ownerSid;
    if (group)
        *group = nullptr;
    if (dacl)
        *dacl = &made->dacl;
    if (sacl)
        *sacl = nullptr;
    if (descriptor)
        *descriptor = made;
    else
        delete made;
    return ERROR_SUCCESS;
}

} // namespace

namespace detail {

// Every step acts on the inode open as `fd`, so a path swapped for a link meanwhile cannot carry
// the change to the link's target.
DWORD ApplySecurity(int fd, DWORD information, PSID owner, const ACL* dacl) {
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    if (S_ISLNK(info.st_mode))
        return ERROR_SUCCESS;
    uid_t newOwner = info.st_uid;
    if (information & OWNER_SECURITY_INFORMATION) {
        if (!owner || !UidFromSid(owner, newOwner))
            return ERROR_INVALID_OWNER;
        if (newOwner != info.st_uid &&
            ::fchownat(fd, "", newOwner, static_cast<gid_t>(-1), AT_EMPTY_PATH) != 0)
            return Win32ErrorFromErrno(errno, OperationFamily::File);
    }
    if (information & DACL_SECURITY_INFORMATION) {
        bool ownerGranted =
            dacl &&
            std::any_of(dacl->entries.begin(), dacl->entries.end(), [&](const AccessEntry& entry) {
                return entry.trustee == newOwner && (entry.accessMask & GENERIC_ALL);
            });
        mode_t mode = 0;
        if (ownerGranted)
            mode = S_ISDIR(info.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR | (info.st_mode & S_IXUSR));
        // A descriptor opened for its path only cannot be given to fchmod; its /proc entry
        // names that same inode.
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::chmod(self.c_str(), mode) != 0)
            return Win32ErrorFromErrno(errno, OperationFamily::File);
    }
    return ERROR_SUCCESS;
}

} // namespace detail

namespace {

// The descriptor behind the handle of a security call, in `fd`: 0, or the code to answer.
DWORD EnterHandle(std::string_view operation, HANDLE handle, SE_OBJECT_TYPE type, int& fd) {
    if (type != SE_FILE_OBJECT)
        return ERROR_INVALID_PARAMETER;
    if (DWORD injected = TakeInjectedFailure(operation))
        return injected;
    fd = detail::FileDescriptorOf(handle);
    return fd < 0 ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
}

} // namespace

DWORD GetNamedSecurityInfoW(const char* systemPath, SE_OBJECT_TYPE type, DWORD, PSID* owner,
                            PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    if (!systemPath || type != SE_FILE_OBJECT)
        return ERROR_INVALID_PARAMETER;
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (DWORD injected = TakeInjectedFailure("GetNamedSecurityInfoW"))
        return injected;
    struct stat info;
    if (::lstat(path, &info) != 0)
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::File, path);
    return DescribeSecurity(info, owner, group, dacl, sacl, descriptor);
}

DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, DWORD, PSID* owner, PSID* group,
                      PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    int fd = -1;
    if (DWORD code = EnterHandle("GetSecurityInfo", handle, type, fd))
        return code;
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    return DescribeSecurity(info, owner, group, dacl, sacl, descriptor);
}

BOOL GetSecurityDescriptorControl(const SECURITY_DESCRIPTOR* descriptor, WORD* control,
                                  DWORD* revision) {
    if (!descriptor || !control || !revision) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *control = descriptor->control;
    *revision = 1;
    return TRUE;
}

DWORD SetNamedSecurityInfoW(const char* systemPath, SE_OBJECT_TYPE type, DWORD information,
                            PSID owner, PSID, const ACL* dacl, const ACL*) {
    if (!systemPath || type != SE_FILE_OBJECT)
        return ERROR_INVALID_PARAMETER;
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (DWORD injected = TakeInjectedFailure("SetNamedSecurityInfoW"))
        return injected;
    // The path is opened once, without following a link, and the change made on that inode.
    Descriptor opened(::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (opened.Get() < 0)
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::File, path);
    return detail::ApplySecurity(opened.Get(), information, owner, dacl);
}

DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, DWORD information, PSID owner, PSID,
                      const ACL* dacl, const ACL*) {
    int fd = -1;
    if (DWORD code = EnterHandle("SetSecurityInfo", handle, type, fd))
        return code;
    return detail::ApplySecurity(fd, information, owner, dacl);
}

HANDLE GetCurrentProcess() noexcept {
    return reinterpret_cast<HANDLE>(-1);
}

BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
    if (DWORD injected = TakeInjectedFailure("OpenProcessToken")) {
        SetLastError(injected);
        return FALSE;
    }
    if (!token || process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(::getpid()));
    return TRUE;
}

namespace {
constexpr const char* kPrivilegeNames[] = {"SeBackupPrivilege", "SeRestorePrivilege",
                                           "SeSecurityPrivilege", "SeTakeOwnershipPrivilege"};
}

BOOL LookupPrivilegeValueW(const char*, const char* name, LUID* luid) {
    for (DWORD index = 0; index < std::size(kPrivilegeNames); ++index) {
        if (name && luid && std::strcmp(name, kPrivilegeNames[index]) == 0) {
            *luid = {index + 1, 0};
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

BOOL AdjustTokenPrivileges(HANDLE token, const LUID& privilege, DWORD attributes) {
    if (DWORD injected = TakeInjectedFailure("AdjustTokenPrivileges")) {
        SetLastError(injected);
        return FALSE;
    }
    if (!token || privilege.LowPart == 0 || privilege.LowPart > std::size(kPrivilegeNames)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::geteuid() != kRoot) {
        // Windows answers success and reports the missing privilege through the last error.
        SetLastError(ERROR_NOT_ALL_ASSIGNED);
        return TRUE;
    }
    std::lock_guard guard(privilegeLock);
    if (attributes & SE_PRIVILEGE_ENABLED)
        EnabledPrivileges().insert(kPrivilegeNames[privilege.LowPart - 1]);
    else
        EnabledPrivileges().erase(kPrivilegeNames[privilege.LowPart - 1]);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CloseTokenHandle(HANDLE token) {
    return token ? TRUE : FALSE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, void* information,
                         DWORD length, DWORD* returnLength) {
    if (DWORD injected = TakeInjectedFailure("GetTokenInformation")) {
        SetLastError(injected);
        return FALSE;
    }
    if (!token || !returnLength || informationClass != TokenOwner) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BYTE sid[SECURITY_MAX_SID_SIZE];
    const uid_t user = ::geteuid();
    const DWORD sidLength =
        user == kRoot ? WriteSid(NtAuthority, {BuiltinDomainRid, AdministratorsAliasRid}, sid)
                      : WriteSid(UnixUserAuthority, {UnixUsersDomainRid, user}, sid);
    *returnLength = static_cast<DWORD>(sizeof(TOKEN_OWNER)) + sidLength;
    if (!information || length < *returnLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* owner = static_cast<TOKEN_OWNER*>(information);
    BYTE* ownerSid = static_cast<BYTE*>(information) + sizeof(TOKEN_OWNER);
    std::memcpy(ownerSid, sid, sidLength);
    owner->Owner = ownerSid;
    return TRUE;
}

bool IsPrivilegeEnabled(const char* name) {
    std::lock_guard guard(privilegeLock);
    return name && EnabledPrivileges().count(name) != 0;
}

} // namespace win32
