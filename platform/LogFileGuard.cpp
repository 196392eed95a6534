#include "platform/LogFileGuard.h"

#include "foundation/threads/AutoHandle.h"
#include "platform/LockDownGuard.h"
#include "win32/Accounts.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FolderEntries.h"
#include "win32/LastError.h"
#include "win32/ResolvedPath.h"
#include "win32/Security.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace win32;

struct LocalFreer {
    void operator()(SECURITY_DESCRIPTOR* descriptor) const noexcept { LocalFree(descriptor); }
};

// Whether the entry open as `entry` belongs to the account the service runs as: its owner is
// the owner the service gives what it makes.
bool OwnedByTheServiceAccount(HANDLE entry) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(token, CloseTokenHandle);
    DWORD needed = 0;
    GetTokenInformation(token, TokenOwner, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !GetTokenInformation(token, TokenOwner, buffer.data(), needed, &needed))
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR made = nullptr;
    if (GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &made) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<SECURITY_DESCRIPTOR, LocalFreer> descriptor(made);
    return EqualSid(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner, owner);
}

std::string ErrorSentence(const char* what, DWORD code) {
    return std::string(what) + " (error " + std::to_string(code) + ")";
}

// Why the existing entry open as `entry` is no file the service may take as its log.
std::string EntryRefusal(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(entry, &information))
        return ErrorSentence("cannot be looked at", GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return "names a folder, not a file";
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "is a symbolic link, not a file of the service's own";
    if (GetFileType(entry) != FILE_TYPE_DISK)
        return "is not a regular file";
    if (information.nNumberOfLinks != 1)
        return "is a file with " + std::to_string(information.nNumberOfLinks) +
               " names, not a file of the service's own";
    if (!OwnedByTheServiceAccount(entry))
        return "belongs to another account, not a file of the service's own";
    return {};
}

} // namespace

std::string LogFileRefusal(const FileLocation& location) {
    // The folders on the way resolved, the last name as itself: what the log would write to.
    const std::string resolved = GetResolvedPathNameW(location.ToString().c_str(), LastLink::Kept);
    if (resolved.empty())
        return ErrorSentence("cannot be resolved", GetLastError());
    const AutoHandle entry(OpenEntryWithoutLinksW(resolved.c_str()));
    if (entry.IsValid()) {
        if (std::string refusal = EntryRefusal(entry.Get()); !refusal.empty())
            return refusal;
    } else if (const DWORD code = GetLastError(); code == ERROR_DIRECTORY) {
        return "lies below a file, not in a folder";
    } else if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
        return ErrorSentence("cannot be looked at", code);
    }
    const std::string folder = resolved.substr(0, std::max<std::size_t>(1, resolved.rfind('/')));
    const std::string refusal = LogFolderRefusal(FileLocation(folder));
    return refusal.empty() ? refusal : "lies in a folder of the system's own: " + refusal;
}
