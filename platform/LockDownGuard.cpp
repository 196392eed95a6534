#include "platform/LockDownGuard.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FolderEntries.h"
#include "win32/LastError.h"
#include "win32/NativePath.h"
#include "win32/ResolvedPath.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

using enum GuardedReach;

std::vector<GuardedFolder> DefaultSystemFolders() {
    // "/lib*" of a Linux system spelt out: the library folders of every word size.
    return {
        {"/etc", WholeTree},
        {"/usr", WholeTree},
        {"/boot", WholeTree},
        {"/bin", WholeTree},
        {"/sbin", WholeTree},
        {"/lib", WholeTree},
        {"/lib32", WholeTree},
        {"/lib64", WholeTree},
        {"/libx32", WholeTree},
        {"/dev", WholeTree},
        {"/proc", WholeTree},
        {"/sys", WholeTree},
        {"/run", WholeTree},
        {"/var", ItselfAndChildren},
        {"/home", ItselfAndChildren},
        {"/usr/local", ItselfAndChildren},
        {"/opt", Itself},
        {"/srv", Itself},
        {"/mnt", Itself},
        {"/media", Itself},
        {"/tmp", Itself},
        {"/root", Itself},
    };
}

struct GuardState {
    std::mutex lock;
    std::vector<GuardedFolder> systemFolders = DefaultSystemFolders();
    std::string heldFolder;
};

GuardState& State() {
    static GuardState state;
    return state;
}

struct GuardSettings {
    std::vector<GuardedFolder> systemFolders;
    std::string heldFolder;
};

GuardSettings Settings() {
    GuardState& state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    return {state.systemFolders, state.heldFolder};
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::optional<std::string> Resolved(const std::string& path) {
    std::string resolved = win32::GetResolvedPathNameW(path.c_str());
    if (resolved.empty())
        return std::nullopt;
    return resolved;
}

// How many names the resolved `location` lies below the resolved `folder`: 0 for the folder
// itself, none when it does not lie below it.
std::optional<std::size_t> DepthBelow(std::string_view folder, std::string_view location) {
    const std::size_t names = std::count(location.begin(), location.end(), '/');
    if (folder == "/")
        return location == "/" ? 0 : names;
    if (!location.starts_with(folder))
        return std::nullopt;
    if (location.size() == folder.size())
        return 0;
    if (location[folder.size()] != '/')
        return std::nullopt;
    return names - static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/'));
}

// The table entry nearest above a location, and how far below it the location lies.
struct Nearest {
    const GuardedFolder* folder = nullptr;
    std::size_t depth = 0;
};

// What the nearest entry says of a location that far below it: empty when it is allowed.
std::string Verdict(const std::string& spelled, const Nearest& nearest) {
    if (!nearest.folder)
        return {};
    const std::string folder = Quoted(nearest.folder->path);
    if (nearest.depth == 0)
        return spelled + " is the system folder " + folder;
    switch (nearest.folder->reach) {
    case WholeTree:
        return spelled + " lies in the system folder " + folder;
    case ItselfAndChildren:
        if (nearest.depth == 1)
            return spelled + " is a folder directly in the system folder " + folder;
        break;
    case Itself:
        break;
    }
    return {};
}

// The nearest entry of `folders` above `resolved`, each entry compared once resolved itself.
// With `treesOnly`, only the entries of whole trees count, and those nested in such a tree.
Nearest NearestByPath(const std::vector<GuardedFolder>& folders, const std::string& resolved,
                      bool treesOnly) {
    std::vector<std::string> paths;
    paths.reserve(folders.size());
    for (const GuardedFolder& folder : folders)
        paths.push_back(Resolved(folder.path).value_or(folder.path));
    const auto inTree = [&](std::size_t index) {
        for (std::size_t tree = 0; tree < folders.size(); ++tree) {
            if (folders[tree].reach == WholeTree && DepthBelow(paths[tree], paths[index]))
                return true;
        }
        return false;
    };
    Nearest nearest;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        if (treesOnly && folders[index].reach != WholeTree && !inTree(index))
            continue;
        const std::optional<std::size_t> depth = DepthBelow(paths[index], resolved);
        if (depth && (!nearest.folder || *depth < nearest.depth))
            nearest = {&folders[index], *depth};
    }
    return nearest;
}

// Whether the resolved `folder` lies below the resolved `ancestor`.
bool HoldsProperly(const std::string& ancestor, const std::string& folder) {
    const std::optional<std::size_t> depth = DepthBelow(ancestor, folder);
    return depth && *depth > 0;
}

// The refusal of the install folder's holders for a location resolved as `resolved`.
std::string HeldFolderVerdict(const std::string& spelled, const std::string& resolved,
                              const std::string& heldFolder) {
    if (heldFolder.empty())
        return {};
    const std::optional<std::string> held = Resolved(heldFolder);
    if (!held || HoldsProperly(resolved, *held))
        return spelled + " holds the install folder " + Quoted(heldFolder);
    return {};
}

std::string CannotBeResolved(const std::string& spelled, win32::DWORD error) {
    return spelled + " " + ResolutionRefusal(error);
}

// Where a folder is: its volume and file index.
struct Identity {
    win32::DWORD volume = 0;
    win32::DWORD indexHigh = 0;
    win32::DWORD indexLow = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(win32::HANDLE entry) {
    win32::BY_HANDLE_FILE_INFORMATION information;
    if (!win32::GetFileInformationByHandle(entry, &information))
        return std::nullopt;
    return Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                    information.nFileIndexLow};
}

// The open folder `folder` and the folders above it up to the file system's root, as the
// kernel has them now (through ".."), nearest first. Empty when one cannot be told.
std::vector<Identity> FoldersUpFrom(win32::HANDLE folder) {
    std::vector<Identity> chain;
    std::optional<Identity> identity = IdentityOf(folder);
    AutoHandle current;
    while (identity && (chain.empty() || !(chain.back() == *identity))) {
        chain.push_back(*identity);
        current = AutoHandle(win32::OpenParentFolderW(current.IsValid() ? current.Get() : folder));
        if (!current.IsValid())
            return {};
        identity = IdentityOf(current.Get());
    }
    if (!identity)
        return {};
    return chain;
}

// The nearest entry of the table above the open folder whose chain of folders is `chain`: each
// entry is compared by what it is, so a guarded folder mounted elsewhere again is caught too.
Nearest NearestByIdentity(const std::vector<GuardedFolder>& folders,
                          const std::vector<Identity>& chain) {
    Nearest nearest;
    for (const GuardedFolder& folder : folders) {
        std::string resolved;
        const AutoHandle entry(
            win32::OpenResolvedEntryW(folder.path.c_str(), win32::LastLink::Followed, resolved));
        const std::optional<Identity> identity =
            entry.IsValid() ? IdentityOf(entry.Get()) : std::nullopt;
        if (!identity)
            continue;
        const auto found = std::find(chain.begin(), chain.end(), *identity);
        const auto depth = static_cast<std::size_t>(found - chain.begin());
        if (found != chain.end() && (!nearest.folder || depth < nearest.depth))
            nearest = {&folder, depth};
    }
    return nearest;
}

// Why the guard refuses the entry open as `entry`, which was named `spelled`.
std::string RefusalOfOpened(const std::string& spelled, win32::HANDLE entry) {
    win32::BY_HANDLE_FILE_INFORMATION information;
    const std::string where = win32::GetFinalPathNameByHandleW(entry);
    if (where.empty() || !win32::GetFileInformationByHandle(entry, &information))
        return CannotBeResolved(spelled, win32::GetLastError());
    // A file or a link changes nothing but itself: only the place of its folder counts.
    if (!(information.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY)) {
        const std::string folder = where.substr(0, std::max<std::size_t>(1, where.rfind('/')));
        const std::string refusal = LogFolderRefusal(FileLocation(folder));
        return refusal.empty() ? refusal
                               : spelled + " lies in a folder of the system's own: " + refusal;
    }
    const std::vector<Identity> chain = FoldersUpFrom(entry);
    if (chain.empty())
        return CannotBeResolved(spelled, win32::GetLastError());
    if (chain.size() == 1)
        return spelled + " is the file system's root";
    const GuardSettings settings = Settings();
    std::string verdict = Verdict(spelled, NearestByIdentity(settings.systemFolders, chain));
    if (verdict.empty())
        verdict = HeldFolderVerdict(spelled, where, settings.heldFolder);
    return verdict;
}

} // namespace

std::string ResolutionRefusal(win32::DWORD error) {
    if (error == win32::ERROR_STOPPED_ON_SYMLINK) {
        const win32::RefusedLink link = win32::LastRefusedLink();
        if (!link.path.empty())
            return "passes through the link " + Quoted(win32::PathForMessage(link.path)) +
                   " of the account " + win32::NameForMessage(link.owner) +
                   ", which the service does not follow";
    }
    return "cannot be resolved (error " + std::to_string(error) + ")";
}

std::string LockDownRefusal(const FileLocation& location) {
    if (location.IsEmpty())
        return {};
    const std::string spelled = Quoted(location.Text().View());
    const std::optional<std::string> resolved = Resolved(location.ToString());
    if (!resolved)
        return CannotBeResolved(spelled, win32::GetLastError());
    if (*resolved == "/")
        return spelled + " is the file system's root";
    const GuardSettings settings = Settings();
    std::string verdict = Verdict(spelled, NearestByPath(settings.systemFolders, *resolved, false));
    if (verdict.empty())
        verdict = HeldFolderVerdict(spelled, *resolved, settings.heldFolder);
    return verdict;
}

void CheckLockDownAllowed(const FileLocation& location) {
    const std::string refusal = LockDownRefusal(location);
    if (!refusal.empty())
        throw LockDownRefused(TextRange(refusal));
}

AutoHandle OpenForLockDown(const FileLocation& location) {
    const std::string spelled = Quoted(location.Text().View());
    std::string resolved;
    AutoHandle entry(
        win32::OpenResolvedEntryW(location.ToString().c_str(), win32::LastLink::Kept, resolved));
    if (!entry.IsValid()) {
        const win32::DWORD error = win32::GetLastError();
        if (resolved.empty())
            throw LockDownRefused(TextRange(CannotBeResolved(spelled, error)));
        if (error == win32::ERROR_FILE_NOT_FOUND || error == win32::ERROR_PATH_NOT_FOUND)
            return {};
        ThrowLastFileError(FileErrorTable::Opening, location.Text());
        throw FileIOError(location.Text(), 0);
    }
    const std::string refusal = RefusalOfOpened(spelled, entry.Get());
    if (!refusal.empty())
        throw LockDownRefused(TextRange(refusal));
    return entry;
}

std::string LogFolderRefusal(const FileLocation& folder) {
    const std::string spelled = Quoted(folder.Text().View());
    const std::optional<std::string> resolved = Resolved(folder.ToString());
    if (!resolved)
        return CannotBeResolved(spelled, win32::GetLastError());
    return Verdict(spelled, NearestByPath(Settings().systemFolders, *resolved, true));
}

void GuardFoldersHolding(const FileLocation& folder) {
    GuardState& state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.heldFolder = folder.ToString();
}

bool LiesInHeldFolder(const std::string& resolved) {
    const std::string heldFolder = Settings().heldFolder;
    if (heldFolder.empty())
        return false;
    const std::optional<std::string> held = Resolved(heldFolder);
    return held && DepthBelow(*held, resolved).has_value();
}

std::vector<GuardedFolder> ReplaceGuardedSystemFolders(std::vector<GuardedFolder> folders) {
    GuardState& state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    std::swap(state.systemFolders, folders);
    return folders;
}
