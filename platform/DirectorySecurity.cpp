#include "platform/DirectorySecurity.h"

#include "foundation/core/WindowsError.h"
#include "foundation/files/DirectoryLoop.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/LastError.h"

#include <memory>
#include <string>

namespace {

using namespace win32;

constexpr DWORD kProtectedSecurityInformation =
    PROTECTED_DACL_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION;
constexpr DWORD kTreeDirectorySecurityInformation =
    DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION;
constexpr char kCurrentUserTrustee[] = "CURRENT_USER";
constexpr char kTakeOwnershipPrivilege[] = "SeTakeOwnershipPrivilege";

struct LocalFreer {
    void operator()(LocalAllocation* allocation) const noexcept { win32::LocalFree(allocation); }
};
using AclHolder = std::unique_ptr<ACL, LocalFreer>;
using DescriptorHolder = std::unique_ptr<SECURITY_DESCRIPTOR, LocalFreer>;

void MakeWellKnownSid(WELL_KNOWN_SID_TYPE type, BYTE* buffer) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    ThrowLastErrorIfFailed(CreateWellKnownSid(type, nullptr, buffer, &size));
}

void EnableTakeOwnershipPrivilege() {
    HANDLE token = nullptr;
    ThrowLastErrorIfFailed(
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    std::unique_ptr<void, BOOL (*)(HANDLE)> closer(token, CloseTokenHandle);
    LUID privilege{};
    ThrowLastErrorIfFailed(LookupPrivilegeValueW(nullptr, kTakeOwnershipPrivilege, &privilege));
    ThrowLastErrorIfFailed(AdjustTokenPrivileges(token, privilege, SE_PRIVILEGE_ENABLED));
}

// The path's current DACL, held with the descriptor it lives in.
DescriptorHolder ReadDacl(const FileLocation& path, PACL& dacl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    ThrowWindowsErrorIfNonZero(
        GetNamedSecurityInfoW(path.ToString().c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor));
    if (!descriptor)
        throw Windows::NullSecurityDescriptor();
    return DescriptorHolder(descriptor);
}

// Failures are swallowed so that one inaccessible entry does not stop a walk.
void ApplyProtectedForm(const FileLocation& path, AccessRules& rules) {
    try {
        PACL dacl = nullptr;
        DescriptorHolder descriptor = ReadDacl(path, dacl);
        ApplyAccessRules(path, rules, dacl, kProtectedSecurityInformation);
    } catch (...) {
    }
}

void ApplyTreeDirectoryForm(const FileLocation& path, AccessRules& rules, bool replace) {
    try {
        PACL dacl = nullptr;
        DescriptorHolder descriptor;
        if (!replace)
            descriptor = ReadDacl(path, dacl);
        ApplyAccessRules(path, rules, dacl, kTreeDirectorySecurityInformation);
    } catch (...) {
    }
}

void WalkTree(const FileLocation& path, AccessRules& directoryRules, AccessRules& fileRules,
              bool replace) {
    DWORD attributes = path.Attributes();
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw InvalidFileAttrs(path.Text(), 0);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ApplyProtectedForm(path, fileRules);
        return;
    }
    ApplyTreeDirectoryForm(path, directoryRules, replace);
    for (DirectoryLoop entries(path, TextRange()); entries.HasEntry(); entries.Next())
        WalkTree(entries.Location(), directoryRules, fileRules, replace);
}

} // namespace

AccessRules::AccessRules(int mode, bool inherit) {
    const DWORD inheritance = inherit ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    MakeWellKnownSid(WinBuiltinAdministratorsSid, administratorsSid_.data());
    entries_[count_++] = {GENERIC_ALL,
                          SET_ACCESS,
                          inheritance,
                          {TRUSTEE_IS_SID, TRUSTEE_IS_WELL_KNOWN_GROUP, administratorsSid_.data()}};
    if (mode >= 1) {
        MakeWellKnownSid(WinLocalSystemSid, localSystemSid_.data());
        entries_[count_++] = {
            GENERIC_ALL,
            SET_ACCESS,
            inheritance,
            {TRUSTEE_IS_SID, TRUSTEE_IS_WELL_KNOWN_GROUP, localSystemSid_.data()}};
    }
    if (mode >= 2)
        entries_[count_++] = {GENERIC_ALL,
                              SET_ACCESS,
                              inheritance,
                              {TRUSTEE_IS_NAME, TRUSTEE_IS_USER, kCurrentUserTrustee}};
}

bool HasProtectedAutoInheritedDacl(const FileLocation& path) {
    try {
        PACL dacl = nullptr;
        DescriptorHolder descriptor = ReadDacl(path, dacl);
        WORD control = 0;
        DWORD revision = 0;
        if (!GetSecurityDescriptorControl(descriptor.get(), &control, &revision))
            return false;
        return (control & SE_DACL_PROTECTED) && (control & SE_DACL_AUTO_INHERITED);
    } catch (...) {
        return false;
    }
}

void ApplyAccessRules(const FileLocation& path, AccessRules& rules, const ACL* oldDacl,
                      DWORD securityInformation) {
    PACL made = nullptr;
    ThrowWindowsErrorIfNonZero(SetEntriesInAclW(rules.Count(), rules.Entries(), oldDacl, &made));
    AclHolder newDacl(made);
    const std::string systemPath = path.ToString();
    auto setSecurity = [&] {
        return SetNamedSecurityInfoW(systemPath.c_str(), SE_FILE_OBJECT, securityInformation,
                                     rules.AdministratorsSid(), nullptr, newDacl.get(), nullptr);
    };
    DWORD result = setSecurity();
    if (result == ERROR_ACCESS_DENIED) {
        EnableTakeOwnershipPrivilege();
        result = setSecurity();
    }
    ThrowWindowsErrorIfNonZero(result);
}

void SetDirectorySecurity(const FileLocation& path, int mode) {
    DWORD attributes = path.Attributes();
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw InvalidFileAttrs(path.Text(), 0);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    AccessRules rules(mode, false);
    ApplyProtectedForm(path, rules);
}

void SetTreeSecurity(const FileLocation& path, int mode, bool replace) {
    if (path.Attributes() == INVALID_FILE_ATTRIBUTES)
        return;
    AccessRules directoryRules(mode, true);
    AccessRules fileRules(mode, false);
    WalkTree(path, directoryRules, fileRules, replace);
}
