#include "platform/CrashDump.h"

#include "foundation/core/DebuggableException.h"
#include "foundation/core/Transcoding.h"
#include "foundation/threads/AutoHandle.h"
#include "platform/OwnerOnlySecurity.h"
#include "platform/RegistryAccess.h"
#include "win32/Accounts.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FindFile.h"
#include "win32/FolderEntries.h"
#include "win32/Handles.h"
#include "win32/LastError.h"
#include "win32/MiniDump.h"
#include "win32/ResolvedPath.h"
#include "win32/ShellFolders.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr char vendorKey[] = "Software\\Wow6432Node\\Tavrin";
constexpr char userVendorKey[] = "Software\\Tavrin";
constexpr char dumpCounterKey[] = "Software\\Tavrin\\Minidumps";
constexpr std::uint32_t defaultMaxDumpFiles = 5;
constexpr std::uint32_t unlimitedDumpFiles = 0xFFFFFFFF;

std::string FileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// Where the account keeps its dumps, or nothing when that cannot be told.
std::optional<std::string> DumpFolder(std::string_view executable) {
    char16_t user[257];
    win32::DWORD size = 257;
    if (!win32::GetUserNameW(user, &size))
        return std::nullopt;
    const std::size_t separator = executable.find_last_of('/');
    if (std::u16string_view(user) == u"SYSTEM")
        return std::string(executable.substr(0, separator));
    char16_t data[win32::MAX_PATH];
    if (separator == std::string_view::npos ||
        win32::SHGetFolderPathW(nullptr, win32::CSIDL_LOCAL_APPDATA | win32::CSIDL_FLAG_CREATE,
                                nullptr, 0, data) != win32::S_OK)
        return std::nullopt;
    std::string folder = ToStdString(U8FromU16(U16TextRange(data))) + "/Tavrin";
    // An existing folder is as good as a new one.
    win32::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The temporary name a report is written under: "dmp", four hex digits, ".tmp".
constexpr char temporaryPrefix[] = "dmp";
constexpr char temporaryPattern[] = "dmp*.tmp";

bool IsReportTemporaryName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t digits = 4;
    const std::string_view prefix = temporaryPrefix;
    if (name.size() != prefix.size() + digits + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    const std::string_view number = name.substr(prefix.size(), digits);
    return number.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// Removes what reports of earlier crashes left under their temporary names: a process that
// crashes again while it writes its report never gives the report its name. A report written
// at this moment holds its temporary open without sharing its deletion, and keeps it.
void RemoveLeftTemporaries(const std::string& folder) {
    win32::WIN32_FIND_DATAW entry;
    win32::HANDLE search = win32::FindFirstFileW((folder + "/" + temporaryPattern).c_str(), &entry);
    if (search == win32::INVALID_HANDLE_VALUE)
        return;
    do {
        constexpr win32::DWORD notAFile =
            win32::FILE_ATTRIBUTE_DIRECTORY | win32::FILE_ATTRIBUTE_REPARSE_POINT;
        if (!(entry.dwFileAttributes & notAFile) && IsReportTemporaryName(entry.cFileName))
            win32::DeleteFileW((folder + "/" + entry.cFileName).c_str());
    } while (win32::FindNextFileW(search, &entry));
    win32::FindClose(search);
}

// Reports of processes that crash at one moment take their numbers one at a time: each takes
// its number and is moved to its name while it holds the folder's naming lock, an open of this
// file that shares nothing. So no two take one number, and a number's report is in its place
// before the next number is given: of a rotation, the newest reports stay. Writers also make
// their temporaries (a placeholder, then the report's own file) and close them only under the
// lock, so that a clean-up under it takes only what crashed writers left, never a placeholder
// or a closed report on its way to its name.
constexpr char namingLockName[] = "dmp.lock";
// Each holder keeps the lock for a few file operations. One that keeps it longer (stopped, say)
// is passed over: a report that may share its name is better than none.
constexpr std::chrono::seconds namingLockPatience{5};
constexpr std::chrono::milliseconds namingLockRetry{1};

class DumpNamingLock {
public:
    DumpNamingLock(const std::string& folder, const win32::SECURITY_ATTRIBUTES* security) {
        // A link at the lock's name is followed only when it is root's or the account's own
        // (win32/ResolvedPath.h): another account's leaves the lock untaken, not opened through.
        // Where it leads is then reached with no link followed, so a link put on the way since
        // leads the lock nowhere either, and one put at its name is replaced.
        const std::string path =
            win32::GetResolvedPathNameW((folder + "/" + namingLockName).c_str());
        if (path.empty())
            return;
        const std::size_t slash = path.rfind('/');
        const AutoHandle lockFolder(
            win32::OpenEntryWithoutLinksW(slash == 0 ? "/" : path.substr(0, slash).c_str()));
        if (!lockFolder.IsValid())
            return;
        const std::string name = path.substr(slash + 1);
        const auto deadline = std::chrono::steady_clock::now() + namingLockPatience;
        for (;;) {
            lock_ = win32::OpenFileInFolderW(lockFolder.Get(), name.c_str(), win32::GENERIC_WRITE,
                                             0, security);
            if (lock_ != win32::INVALID_HANDLE_VALUE ||
                win32::GetLastError() != win32::ERROR_SHARING_VIOLATION ||
                std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(namingLockRetry);
        }
    }
    ~DumpNamingLock() {
        if (lock_ != win32::INVALID_HANDLE_VALUE)
            win32::CloseHandle(lock_);
    }
    DumpNamingLock(const DumpNamingLock&) = delete;
    DumpNamingLock& operator=(const DumpNamingLock&) = delete;

private:
    win32::HANDLE lock_ = win32::INVALID_HANDLE_VALUE;
};

// The name the next report takes in the folder: the executable's name without its extension,
// its number unless the limit is 1, ".dmp". Takes the number.
std::string NextDumpPath(const std::string& folder, const std::string& executableName) {
    std::string path = folder + "/" + executableName;
    const std::uint32_t limit = ReadMaxDumpFiles();
    const std::size_t extension = path.rfind('.');
    const std::size_t nameStart = path.size() - executableName.size();
    std::string number;
    if (limit != 1)
        number = "_" + std::to_string(NextDumpFileIndex(path, limit));
    if (extension != std::string::npos && extension >= nameStart)
        path.resize(extension);
    return path + number + ".dmp";
}

} // namespace

bool IsDumpableException(const win32::ThrownException& exception) {
    if (!exception.exception)
        return false;
    try {
        std::rethrow_exception(exception.exception);
    } catch (const NonDumpableException&) {
        return false;
    } catch (...) {
        return true;
    }
}

bool AreCrashDumpsEnabled() {
    return ReadRegistryDwordSetting(win32::HKEY_LOCAL_MACHINE, vendorKey, "WriteMiniDumps")
               .value_or(1) != 0;
}

std::uint32_t ReadMaxDumpFiles() {
    const std::uint32_t limit =
        ReadRegistryDwordSetting(win32::HKEY_LOCAL_MACHINE, vendorKey, "MaxDumpFiles")
            .value_or(defaultMaxDumpFiles);
    return limit == 0 ? unlimitedDumpFiles : limit;
}

std::uint32_t NextDumpFileIndex(TextRange dumpPath, std::uint32_t limit) {
    RegistryKey counters;
    if (CreateRegistryKey(win32::HKEY_CURRENT_USER, dumpCounterKey, counters, 0,
                          win32::KEY_ALL_ACCESS, nullptr) != win32::ERROR_SUCCESS)
        return 0;
    const AutoUString<UTF16> name = U16FromU8(FileNameOf(dumpPath.View()));
    std::uint32_t number = 0;
    std::uint32_t type = 0;
    std::uint32_t size = sizeof number;
    if (win32::RegQueryValueExW(counters.Get(), name.View(), nullptr, &type,
                                reinterpret_cast<win32::BYTE*>(&number),
                                &size) != win32::ERROR_SUCCESS ||
        type != win32::REG_DWORD || size != sizeof number)
        number = 0;
    std::uint32_t next = number + 1;
    if (limit != 0)
        next %= limit;
    win32::RegSetValueExW(counters.Get(), name.View(), 0, win32::REG_DWORD,
                          reinterpret_cast<const win32::BYTE*>(&next), sizeof next);
    return number;
}

void WriteCrashDump(const win32::ThrownException& exception, std::uint32_t dumpType) {
    if (!IsDumpableException(exception) || !AreCrashDumpsEnabled())
        return;
    const std::string executable = ToStdString(GetModuleFileText());
    const std::optional<std::string> folder = DumpFolder(executable);
    if (!folder)
        return;
    // A dump holds exception texts and the process's memory map: it is made owner-only from its
    // first byte in a new file beside its name, then moved over that name, so that an older
    // dump that others could read, or a link planted at the name, is replaced, never written
    // through.
    const OwnerOnlySecurity ownerOnly;
    std::string temporary;
    win32::HANDLE file = win32::INVALID_HANDLE_VALUE;
    {
        const DumpNamingLock lock(*folder, ownerOnly.Attributes());
        RemoveLeftTemporaries(*folder);
        if (win32::GetTempFileNameW(folder->c_str(), temporaryPrefix, 0, temporary) == 0)
            return;
        // The placeholder has the folder's default access: the dump goes into a file of its own.
        win32::DeleteFileW(temporary.c_str());
        file = win32::CreateFileW(temporary.c_str(), win32::GENERIC_WRITE, win32::FILE_SHARE_WRITE,
                                  ownerOnly.Attributes(), win32::CREATE_NEW,
                                  win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == win32::INVALID_HANDLE_VALUE)
        return;
    const win32::MINIDUMP_EXCEPTION_INFORMATION information{exception.threadId, &exception,
                                                            win32::FALSE};
    const bool written = win32::MiniDumpWriteDump(file, dumpType, &information) != win32::FALSE;
    const DumpNamingLock lock(*folder, ownerOnly.Attributes());
    const bool closed = win32::CloseHandle(file) != win32::FALSE;
    // Only a whole report takes a number and a name: a part of one (the disk full) would replace
    // an older, whole report of the rotation.
    if (!written || !closed ||
        !win32::MoveFileExW(temporary.c_str(),
                            NextDumpPath(*folder, FileNameOf(executable)).c_str(),
                            win32::MOVEFILE_REPLACE_EXISTING))
        win32::DeleteFileW(temporary.c_str());
}

void CrashDumpFilter(const win32::ThrownException& exception) noexcept {
    try {
        if (!IsDumpableException(exception) || !AreCrashDumpsEnabled())
            return;
        const std::uint32_t dumpType =
            ReadRegistryDwordSetting(win32::HKEY_CURRENT_USER, userVendorKey, "MINIDUMP_TYPE")
                .value_or(0);
        WriteCrashDump(exception, dumpType);
    } catch (...) {
        // A dump is a courtesy: the exception on its way matters, not this attempt.
    }
}
