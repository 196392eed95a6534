#include "platform/DirectorySecurity.h"

#include "foundation/core/WindowsError.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/TreeWalk.h"
#include "foundation/threads/AutoHandle.h"
#include "platform/LockDownGuard.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FolderEntries.h"
#include "win32/LastError.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace win32;

constexpr DWORD kProtectedSecurityInformation =
    PROTECTED_DACL_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION;
constexpr DWORD kTreeDirectorySecurityInformation =
    DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION;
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

// Where security is read and written: a path, or an entry held open, which a walk uses so that
// what it checked is what it changes.
struct SecurityTarget {
    const FileLocation* path = nullptr; // without an entry
    HANDLE entry = nullptr;             // when set, the entry open as itself

    DWORD Read(PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) const {
        constexpr DWORD information = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        return entry ? GetSecurityInfo(entry, SE_FILE_OBJECT, information, owner, nullptr, dacl,
                                       nullptr, descriptor)
                     : GetNamedSecurityInfoW(path->ToString().c_str(), SE_FILE_OBJECT, information,
                                             owner, nullptr, dacl, nullptr, descriptor);
    }
    DWORD Write(DWORD information, PSID owner, const ACL* dacl) const {
        return entry ? SetSecurityInfo(entry, SE_FILE_OBJECT, information, owner, nullptr, dacl,
                                       nullptr)
                     : SetNamedSecurityInfoW(path->ToString().c_str(), SE_FILE_OBJECT, information,
                                             owner, nullptr, dacl, nullptr);
    }
};

// The target's current DACL, held with the descriptor it lives in.
DescriptorHolder ReadDacl(const SecurityTarget& target, PACL& dacl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    ThrowWindowsErrorIfNonZero(target.Read(&owner, &dacl, &descriptor));
    if (!descriptor)
        throw Windows::NullSecurityDescriptor();
    return DescriptorHolder(descriptor);
}

void ApplyAccessRulesTo(const SecurityTarget& target, AccessRules& rules, const ACL* oldDacl,
                        DWORD securityInformation) {
    PACL made = nullptr;
    ThrowWindowsErrorIfNonZero(SetEntriesInAclW(rules.Count(), rules.Entries(), oldDacl, &made));
    AclHolder newDacl(made);
    auto setSecurity = [&] {
        return target.Write(securityInformation, rules.AdministratorsSid(), newDacl.get());
    };
    DWORD result = setSecurity();
    if (result == ERROR_ACCESS_DENIED) {
        EnableTakeOwnershipPrivilege();
        result = setSecurity();
    }
    ThrowWindowsErrorIfNonZero(result);
}

// Failures are swallowed so that one inaccessible entry does not stop a walk.
void ApplyProtectedForm(const SecurityTarget& target, AccessRules& rules) {
    try {
        PACL dacl = nullptr;
        DescriptorHolder descriptor = ReadDacl(target, dacl);
        ApplyAccessRulesTo(target, rules, dacl, kProtectedSecurityInformation);
    } catch (...) {
    }
}

void ApplyTreeDirectoryForm(const SecurityTarget& target, AccessRules& rules, bool replace) {
    try {
        PACL dacl = nullptr;
        DescriptorHolder descriptor;
        if (!replace)
            descriptor = ReadDacl(target, dacl);
        ApplyAccessRulesTo(target, rules, dacl, kTreeDirectorySecurityInformation);
    } catch (...) {
    }
}

// The rules of a tree applied to entries opened as themselves: a folder gets the directory form
// and is walked below, a file the protected form, a link or a folder where a file system is
// mounted nothing (below the top: the top is the folder asked for, whatever volume it is). What
// it checked is what it changes, so a folder swapped for a link at any moment carries nothing
// outside the tree. An entry that is gone when it is opened was removed, or renamed beside the
// walk, and so was one that another entry stands in for at its name (another file index): its
// folder is listed again before the walk leaves it and what was not met there yet is locked
// down, and a folder whose entries keep going missing ends the walk (TreeWalk). What stands at
// the name is locked down all the same, never walked below. One that cannot be opened or
// described for another cause ends the walk too.
class TreeLockDown final : public TreeWalk::Visitor {
public:
    TreeLockDown(AccessRules& directoryRules, AccessRules& fileRules, bool replace)
        : directoryRules_(directoryRules), fileRules_(fileRules), replace_(replace) {}

    // The tree whose top is open as `top` (OpenForLockDown), known as `path`.
    void Run(AutoHandle top, const FileLocation& path) {
        top_ = std::move(top);
        walk_.emplace(top_.Get(), path);
        if (Apply(top_.Get(), nullptr))
            walk_->Run(*this);
    }

    AutoHandle Visit(HANDLE folder, ListedEntry& entry) override {
        AutoHandle opened(OpenEntryW(folder, entry.name.c_str()));
        if (!opened.IsValid()) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
                walk_->MissedEntry();
                return {};
            }
            throw InvalidFileAttrs(walk_->LocationOf(entry.name).Text(), 0);
        }
        if (!Apply(opened.Get(), &entry))
            return {};
        return opened;
    }
    void Leave(HANDLE, const ListedEntry&, HANDLE) override {}

private:
    // Locks down the entry open as `opened`, the one found at the name of the listed `entry` of
    // the folder being visited, or the top without one; whether it is a folder to walk below.
    bool Apply(HANDLE opened, const ListedEntry* entry) {
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(opened, &information))
            throw InvalidFileAttrs(walk_->LocationOf(entry ? entry->name : std::string()).Text(),
                                   0);
        if (entry && !TreeWalk::IsListed(*entry, information))
            walk_->MissedEntry();
        const DWORD attributes = information.dwFileAttributes;
        const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(entry == nullptr && folder))
            return false;
        const SecurityTarget target{nullptr, opened};
        if (!folder) {
            ApplyProtectedForm(target, fileRules_);
            return false;
        }
        ApplyTreeDirectoryForm(target, directoryRules_, replace_);
        return true;
    }

    AccessRules& directoryRules_;
    AccessRules& fileRules_;
    bool replace_;
    AutoHandle top_;
    std::optional<TreeWalk> walk_;
};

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
                              {TRUSTEE_IS_NAME, TRUSTEE_IS_USER, CURRENT_USER_TRUSTEE_NAME}};
}

bool HasProtectedAutoInheritedDacl(HANDLE entry) {
    try {
        PACL dacl = nullptr;
        DescriptorHolder descriptor = ReadDacl({nullptr, entry}, dacl);
        WORD control = 0;
        DWORD revision = 0;
        if (!GetSecurityDescriptorControl(descriptor.get(), &control, &revision))
            return false;
        return (control & SE_DACL_PROTECTED) && (control & SE_DACL_AUTO_INHERITED);
    } catch (...) {
        return false;
    }
}

bool HasProtectedAutoInheritedDacl(const FileLocation& path) {
    const AutoHandle entry(OpenEntryW(nullptr, path.ToString().c_str()));
    return entry.IsValid() && HasProtectedAutoInheritedDacl(entry.Get());
}

void ApplyAccessRules(const FileLocation& path, AccessRules& rules, const ACL* oldDacl,
                      DWORD securityInformation) {
    ApplyAccessRulesTo({&path}, rules, oldDacl, securityInformation);
}

void SetDirectorySecurity(HANDLE entry, const FileLocation& path, int mode) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(entry, &information))
        throw InvalidFileAttrs(path.Text(), 0);
    // A file or a link is left alone; a folder is the one asked for, on whatever volume.
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    AccessRules rules(mode, false);
    ApplyProtectedForm({nullptr, entry}, rules);
}

void SetDirectorySecurity(const FileLocation& path, int mode) {
    const AutoHandle entry = OpenForLockDown(path);
    if (!entry.IsValid())
        throw InvalidFileAttrs(path.Text(), 0);
    SetDirectorySecurity(entry.Get(), path, mode);
}

void SetTreeSecurity(AutoHandle top, const FileLocation& path, int mode, bool replace) {
    if (!top.IsValid())
        return;
    AccessRules directoryRules(mode, true);
    AccessRules fileRules(mode, false);
    TreeLockDown(directoryRules, fileRules, replace).Run(std::move(top), path);
}

void SetTreeSecurity(const FileLocation& path, int mode, bool replace) {
    SetTreeSecurity(OpenForLockDown(path), path, mode, replace);
}

void SetSingleFileSecurity(const FileLocation& path, int mode) {
    const AutoHandle entry = OpenForLockDown(path);
    BY_HANDLE_FILE_INFORMATION information;
    // Only a file of this one name: another hard link would carry the change elsewhere.
    if (!entry.IsValid() || !GetFileInformationByHandle(entry.Get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        information.nNumberOfLinks != 1)
        return;
    AccessRules rules(mode, false);
    ApplyProtectedForm({nullptr, entry.Get()}, rules);
}

bool IsMountedFolder(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION information;
    constexpr DWORD mounted = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return GetFileInformationByHandle(entry, &information) &&
           (information.dwFileAttributes & mounted) == mounted;
}

bool IsMountedFolder(const FileLocation& path) {
    const AutoHandle entry(OpenEntryW(nullptr, path.ToString().c_str()));
    return entry.IsValid() && IsMountedFolder(entry.Get());
}

bool LiesInTreeOf(HANDLE top, HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION topInformation, information;
    if (!GetFileInformationByHandle(top, &topInformation) ||
        !GetFileInformationByHandle(entry, &information))
        return false;
    const auto sameEntry = [&] {
        return information.dwVolumeSerialNumber == topInformation.dwVolumeSerialNumber &&
               information.nFileIndexHigh == topInformation.nFileIndexHigh &&
               information.nFileIndexLow == topInformation.nFileIndexLow;
    };
    AutoHandle current;
    for (;;) {
        if (sameEntry())
            return true;
        // A link, a file, or a folder the walk leaves alone, as it does a mount point below its
        // top; the root of the file system holds nothing above it.
        if ((information.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_DIRECTORY)
            return false;
        AutoHandle above(OpenParentFolderW(current.IsValid() ? current.Get() : entry));
        BY_HANDLE_FILE_INFORMATION aboveInformation;
        if (!above.IsValid() || !GetFileInformationByHandle(above.Get(), &aboveInformation) ||
            (aboveInformation.nFileIndexLow == information.nFileIndexLow &&
             aboveInformation.nFileIndexHigh == information.nFileIndexHigh &&
             aboveInformation.dwVolumeSerialNumber == information.dwVolumeSerialNumber))
            return false;
        current = std::move(above);
        information = aboveInformation;
    }
}
