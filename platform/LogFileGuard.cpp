#include "platform/LogFileGuard.h"

#include "foundation/threads/AutoHandle.h"
#include "platform/LockDownGuard.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FileMarks.h"
#include "win32/FolderEntries.h"
#include "win32/LastError.h"
#include "win32/ResolvedPath.h"

#include <algorithm>

namespace {

using namespace win32;

std::string ErrorSentence(const char* what, DWORD code) {
    return std::string(what) + " (error " + std::to_string(code) + ")";
}

constexpr char notOwnEnd[] = ", not a file of the service's own";
constexpr char unsupportedMarks[] =
    "lies on a file system that cannot hold the mark of the service's log files";

// Why the existing entry open as `entry` is no file the service may take as its log. An empty
// file in the install folder is not one made for the log: the service's own by place, an empty
// file of its application's or its database before its first write, which a log would change.
std::string EntryRefusal(HANDLE entry, const char* mark, bool inInstallFolder) {
    switch (ClaimOfFile(entry, mark)) {
    case FileClaim::Own:
        return {};
    case FileClaim::Claimable: // made for it beforehand: the writer marks it
        if (!inInstallFolder)
            return {};
        return "is an empty file in the install folder that the service did not make as this "
               "log; remove it to give it to the service";
    case FileClaim::Link:
        return std::string("is a symbolic link") + notOwnEnd;
    case FileClaim::Folder:
        return "names a folder, not a file";
    case FileClaim::Mounted:
        return std::string("is a file system's mount point") + notOwnEnd;
    case FileClaim::NotAFile:
        return "is not a regular file";
    case FileClaim::OtherNames: {
        BY_HANDLE_FILE_INFORMATION information;
        const DWORD names =
            GetFileInformationByHandle(entry, &information) ? information.nNumberOfLinks : 2;
        return "is a file with " + std::to_string(names) + " names" + notOwnEnd;
    }
    case FileClaim::OtherAccount:
        return std::string("belongs to another account") + notOwnEnd;
    case FileClaim::MarksUnsupported:
        return unsupportedMarks;
    case FileClaim::OtherMark:
        return "is a file the service made for another use, not as this log; give each log a "
               "path of its own";
    case FileClaim::Unmarked:
        return "is a file the service did not make as this log and holds what it did not write; "
               "empty it or remove it to give it to the service";
    case FileClaim::OthersMayWrite:
        return std::string("is an empty file that other accounts may write") + notOwnEnd +
               "; let only its owner write it, or remove it, to give it to the service";
    case FileClaim::Executable:
        return std::string("is an empty file with an execute or set-id bit") + notOwnEnd +
               "; clear those bits, or remove it, to give it to the service";
    case FileClaim::Unknown:
        break;
    }
    return ErrorSentence("cannot be looked at", GetLastError());
}

} // namespace

std::string LogFileRefusal(const FileLocation& location, const char* mark) {
    // The folders on the way resolved, the last name as itself: what the log would write to,
    // opened in the walk that resolved it.
    std::string resolved;
    const AutoHandle entry(
        OpenResolvedEntryW(location.ToString().c_str(), LastLink::Kept, resolved));
    const DWORD code = GetLastError();
    if (resolved.empty())
        return ResolutionRefusal(code);
    // A file of a system tree is named so whatever it is; what the service made there before
    // the tree was guarded is left as well.
    const std::string folder = resolved.substr(0, std::max<std::size_t>(1, resolved.rfind('/')));
    if (std::string refusal = LogFolderRefusal(FileLocation(folder)); !refusal.empty())
        return "lies in a folder of the system's own: " + refusal;
    if (entry.IsValid())
        return EntryRefusal(entry.Get(), mark, LiesInHeldFolder(folder));
    if (code == ERROR_DIRECTORY)
        return "lies below a file, not in a folder";
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
        return ErrorSentence("cannot be looked at", code);
    return {};
}

std::string LogFileTakeOverRefusal(std::uint32_t code) {
    if (code == ERROR_NOT_SUPPORTED)
        return unsupportedMarks;
    if (code == ERROR_ALREADY_EXISTS)
        return "cannot be kept under its size limit: the name of every backup holds what the "
               "service did not make";
    return std::string("holds what the service did not make as this log") + notOwnEnd;
}
