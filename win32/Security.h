// Security descriptors, SIDs and access entries over owner and mode bits.
//
// Windows keeps an owner SID and a DACL per object. Here the owner is the file's uid and the
// DACL is what the mode bits can say: applying access entries gives the owner full access
// (keeping a file's execute bit) and removes all group and other access. Administrators and
// LocalSystem are root; the current user is the effective uid; any other user u is the SID
// S-1-22-1-u. A DACL that grants nothing beyond the owner reads back as protected and
// auto-inherited. Symbolic links are never followed and never changed.
#pragma once

#include "win32/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32 {

enum WELL_KNOWN_SID_TYPE : int {
    WinLocalSystemSid = 22,
    WinBuiltinAdministratorsSid = 26,
};
inline constexpr DWORD SECURITY_MAX_SID_SIZE = 68;

inline constexpr DWORD GENERIC_ALL = 0x10000000;
enum ACCESS_MODE : int { NOT_USED_ACCESS = 0, GRANT_ACCESS = 1, SET_ACCESS = 2 };
inline constexpr DWORD NO_INHERITANCE = 0;
inline constexpr DWORD SUB_CONTAINERS_AND_OBJECTS_INHERIT = 3;
enum TRUSTEE_FORM : int { TRUSTEE_IS_SID = 0, TRUSTEE_IS_NAME = 1 };
enum TRUSTEE_TYPE : int {
    TRUSTEE_IS_UNKNOWN = 0,
    TRUSTEE_IS_USER = 1,
    TRUSTEE_IS_WELL_KNOWN_GROUP = 5
};

// The trustee name that SetEntriesInAclW takes for the calling user.
inline constexpr char CURRENT_USER_TRUSTEE_NAME[] = "CURRENT_USER";

struct TRUSTEE_W {
    TRUSTEE_FORM TrusteeForm;
    TRUSTEE_TYPE TrusteeType;
    const void* ptstrName; // a SID for TRUSTEE_IS_SID, a NUL-terminated UTF-8 name otherwise
};

struct EXPLICIT_ACCESS_W {
    DWORD grfAccessPermissions;
    ACCESS_MODE grfAccessMode;
    DWORD grfInheritance;
    TRUSTEE_W Trustee;
};

// Memory that LocalFree releases: ACLs and security descriptors made by these calls.
class LocalAllocation {
public:
    virtual ~LocalAllocation() = default;
};
void LocalFree(LocalAllocation* allocation) noexcept;

struct AccessEntry {
    std::uint32_t trustee; // the user id
    DWORD accessMask;
    DWORD inheritance;
};

struct ACL : LocalAllocation {
    std::vector<AccessEntry> entries;
};
using PACL = ACL*;

inline constexpr WORD SE_DACL_AUTO_INHERITED = 0x0400;
inline constexpr WORD SE_DACL_PROTECTED = 0x1000;

struct SECURITY_DESCRIPTOR : LocalAllocation {
    BYTE ownerSid[SECURITY_MAX_SID_SIZE];
    ACL dacl;
    WORD control;
};
using PSECURITY_DESCRIPTOR = SECURITY_DESCRIPTOR*;

enum SE_OBJECT_TYPE : int { SE_FILE_OBJECT = 1 };
inline constexpr DWORD OWNER_SECURITY_INFORMATION = 0x00000001;
inline constexpr DWORD DACL_SECURITY_INFORMATION = 0x00000004;
inline constexpr DWORD PROTECTED_DACL_SECURITY_INFORMATION = 0x80000000;

BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domainSid, PSID sid, DWORD* size);

// Merges the entries into a copy of `oldAcl` (or makes a new ACL without one). A SET_ACCESS
// entry replaces what the ACL held for its trustee. Returns a Win32 code.
DWORD SetEntriesInAclW(DWORD count, const EXPLICIT_ACCESS_W* entries, const ACL* oldAcl,
                       PACL* newAcl);

// `path` is one of the system's paths. Returns a Win32 code; on success *descriptor is to be
// released with LocalFree, and *owner and *dacl point into it.
DWORD GetNamedSecurityInfoW(const char* path, SE_OBJECT_TYPE type, DWORD information, PSID* owner,
                            PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
BOOL GetSecurityDescriptorControl(const SECURITY_DESCRIPTOR* descriptor, WORD* control,
                                  DWORD* revision);
DWORD SetNamedSecurityInfoW(const char* path, SE_OBJECT_TYPE type, DWORD information, PSID owner,
                            PSID group, const ACL* dacl, const ACL* sacl);
// The same for the entry an open handle holds (a handle of FolderEntries.h or FileApi.h): what
// it opened is what is read or changed, whatever its path names by then.
DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, DWORD information, PSID* owner,
                      PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, DWORD information, PSID owner, PSID group,
                      const ACL* dacl, const ACL* sacl);

// Process token and privileges. Root holds every privilege; enabling one is recorded and
// otherwise changes nothing.
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
struct LUID {
    DWORD LowPart;
    std::int32_t HighPart;
};
HANDLE GetCurrentProcess() noexcept;
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL LookupPrivilegeValueW(const char* systemName, const char* name, LUID* luid);
BOOL AdjustTokenPrivileges(HANDLE token, const LUID& privilege, DWORD attributes);
BOOL CloseTokenHandle(HANDLE token);
// What a token says of its user. Only TokenOwner: the owner that the objects the process makes
// are given, a TOKEN_OWNER whose SID follows it in the buffer (the Administrators for root, the
// user's own SID otherwise). A buffer too small fails with 122, the size needed in *returnLength.
enum TOKEN_INFORMATION_CLASS : int { TokenOwner = 4 };
struct TOKEN_OWNER {
    PSID Owner;
};
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, void* information,
                         DWORD length, DWORD* returnLength);
bool IsPrivilegeEnabled(const char* name);

} // namespace win32
