#include "platform/LockDownGuard.h"

#include "win32/LastError.h"
#include "win32/ResolvedPath.h"

#include <mutex>
#include <optional>

namespace {

std::vector<std::string> DefaultSystemFolders() {
    // "/lib*" of a Linux system spelt out: the library folders of every word size.
    return {"/etc",   "/usr",   "/var",    "/home", "/boot", "/proc", "/sys",
            "/dev",   "/run",   "/tmp",    "/root", "/srv",  "/opt",  "/lib",
            "/lib32", "/lib64", "/libx32", "/bin",  "/sbin", "/mnt",  "/media"};
}

struct GuardState {
    std::mutex lock;
    std::vector<std::string> systemFolders = DefaultSystemFolders();
    std::string heldFolder;
};

GuardState& State() {
    static GuardState state;
    return state;
}

std::string Quoted(TextRange text) {
    return "\"" + std::string(text.View()) + "\"";
}

std::optional<std::string> Resolved(const std::string& path) {
    std::string resolved = win32::GetResolvedPathNameW(path.c_str());
    if (resolved.empty())
        return std::nullopt;
    return resolved;
}

// Whether `folder` (resolved) lies below `ancestor` (resolved).
bool HoldsProperly(const std::string& ancestor, const std::string& folder) {
    if (ancestor == "/")
        return folder != "/";
    return folder.size() > ancestor.size() && folder.starts_with(ancestor) &&
           folder[ancestor.size()] == '/';
}

} // namespace

std::string LockDownRefusal(const FileLocation& location) {
    if (location.IsEmpty())
        return {};
    const std::string spelled = Quoted(location.Text());
    const std::optional<std::string> resolved = Resolved(location.ToString());
    if (!resolved)
        return spelled + " cannot be resolved (error " + std::to_string(win32::GetLastError()) +
               ")";
    if (*resolved == "/")
        return spelled + " is the file system's root";
    std::vector<std::string> systemFolders;
    std::string heldFolder;
    {
        GuardState& state = State();
        const std::lock_guard<std::mutex> hold(state.lock);
        systemFolders = state.systemFolders;
        heldFolder = state.heldFolder;
    }
    for (const std::string& folder : systemFolders) {
        if (*resolved == folder || Resolved(folder) == resolved)
            return spelled + " is the system folder " + Quoted(folder);
    }
    if (!heldFolder.empty()) {
        const std::optional<std::string> held = Resolved(heldFolder);
        if (!held || HoldsProperly(*resolved, *held))
            return spelled + " holds the install folder " + Quoted(heldFolder);
    }
    return {};
}

void CheckLockDownAllowed(const FileLocation& location) {
    const std::string refusal = LockDownRefusal(location);
    if (!refusal.empty())
        throw LockDownRefused(TextRange(refusal));
}

void GuardFoldersHolding(const FileLocation& folder) {
    GuardState& state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.heldFolder = folder.ToString();
}

std::vector<std::string> ReplaceGuardedSystemFolders(std::vector<std::string> folders) {
    GuardState& state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    std::swap(state.systemFolders, folders);
    return folders;
}
