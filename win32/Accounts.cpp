#include "win32/Accounts.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/Wtf8.h"
#include "win32/internal/AccountName.h"
#include "win32/internal/RegistryTree.h"
#include "win32/internal/SidLayout.h"

#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

constexpr char16_t systemAccount[] = u"SYSTEM";
constexpr char16_t systemDomain[] = u"NT AUTHORITY";
constexpr char16_t unixDomain[] = u"Unix User";

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// The user's entry in the password database; false when there is none.
bool FindUser(const char* name, uid_t uid, std::string& foundName, uid_t& foundUid) {
    passwd entry{};
    passwd* result = nullptr;
    std::vector<char> buffer(4096);
    const int error = name ? ::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &result)
                           : ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
    if (error != 0 || !result)
        return false;
    foundName = entry.pw_name;
    foundUid = entry.pw_uid;
    return true;
}

// Copies text and its terminator into a buffer of `*size` units; `*size` becomes the length
// with the terminator when it does not fit, without it when it does, as Windows reports them.
bool CopyOut(std::u16string_view text, char16_t* buffer, DWORD* size, bool countTerminator) {
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        return false;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    *size = countTerminator ? needed : needed - 1;
    return true;
}

} // namespace

std::string detail::AccountNameOfUid(uid_t uid) {
    if (uid == 0)
        return "SYSTEM";
    std::string found;
    uid_t ignored;
    if (!FindUser(nullptr, uid, found, ignored))
        found = std::to_string(uid);
    return found;
}

BOOL GetUserNameW(char16_t* buffer, DWORD* size) {
    if (DWORD injected = TakeInjectedFailure("GetUserNameW"))
        return Fail(injected);
    if (!size)
        return Fail(ERROR_INVALID_PARAMETER);
    const uid_t uid = ::geteuid();
    const std::u16string name =
        uid == 0 ? systemAccount : Utf16FromWtf8(detail::AccountNameOfUid(uid)).value_or(u"");
    if (!CopyOut(name, buffer, size, true))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

BOOL LookupAccountNameW(const char16_t* systemName, const char16_t* accountName, PSID sid,
                        DWORD* sidSize, char16_t* referencedDomainName, DWORD* domainSize,
                        SID_NAME_USE* use) {
    if (DWORD injected = TakeInjectedFailure("LookupAccountNameW"))
        return Fail(injected);
    if ((systemName && *systemName) || !accountName || !sidSize || !domainSize || !use)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string folded = registry::FoldName(accountName);
    std::string userName;
    uid_t uid = 0;
    const bool isSystem = folded == u"SYSTEM" || folded == u"NT AUTHORITY\\SYSTEM";
    if (!isSystem && !FindUser(Wtf8FromUtf16(accountName).c_str(), 0, userName, uid))
        return Fail(ERROR_NONE_MAPPED);
    BYTE made[8 + 4 * detail::MaxSubAuthorities];
    DWORD length;
    std::u16string_view domain;
    // Root is the system account by either name.
    if (isSystem || uid == 0) {
        length = detail::WriteSid(detail::NtAuthority, {detail::LocalSystemRid}, made);
        domain = systemDomain;
        *use = SidTypeWellKnownGroup;
    } else {
        length = detail::WriteSid(detail::UnixUserAuthority,
                                  {detail::UnixUsersDomainRid, static_cast<DWORD>(uid)}, made);
        domain = unixDomain;
        *use = SidTypeUser;
    }
    const bool sidFits = sid && *sidSize >= length;
    const DWORD sidNeeded = length;
    const bool domainFits = CopyOut(domain, referencedDomainName, domainSize, false);
    *sidSize = sidNeeded;
    if (!sidFits || !domainFits)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(sid, made, length);
    return TRUE;
}

BOOL IsValidSid(PSID sid) {
    return detail::SidLength(sid) != 0;
}

DWORD GetLengthSid(PSID sid) {
    return detail::SidLength(sid);
}

BOOL EqualSid(PSID first, PSID second) {
    const DWORD length = detail::SidLength(first);
    return length != 0 && length == detail::SidLength(second) &&
           std::memcmp(first, second, length) == 0;
}

} // namespace win32
