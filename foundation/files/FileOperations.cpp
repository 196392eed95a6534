// The operations of FileLocation that change the file system. Read-only entries are handled by
// clearing the attribute for the operation; symbolic links are removed, never followed.
#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileLocation.h"
#include "foundation/files/TreeWalk.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/threads/AutoHandle.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FolderEntries.h"

#include <string>
#include <vector>

namespace {

constexpr win32::DWORD invalidAttributes = win32::INVALID_FILE_ATTRIBUTES;

bool HasAttribute(win32::DWORD attributes, win32::DWORD bit) {
    return attributes != invalidAttributes && (attributes & bit) != 0;
}

void RequireGiven(const FileLocation& location) {
    if (location.IsEmpty())
        throw EmptyFileLocationError();
}

void ClearReadOnly(const FileLocation& location, win32::DWORD attributes) {
    if (!win32::SetFileAttributesW(location.ToString().c_str(),
                                   attributes & ~win32::FILE_ATTRIBUTE_READONLY))
        ThrowLastFileError(FileErrorTable::Changing, location.Text());
}

// How a copy's target relates to its source.
enum class TargetKind {
    Other,       // another file, or nothing readable
    SourceEntry, // the source's own entry, spelt another way ("a/./b", through a linked folder)
    HardLink,    // another entry of the source's file
};

// Unreadable or missing: another file. Without the paths to tell two names of one file apart,
// assume the worst.
TargetKind KindOfTarget(const FileLocation& source, const FileLocation& target) {
    struct Identity {
        win32::BY_HANDLE_FILE_INFORMATION information;
        std::string finalPath;
    };
    auto identify = [](const FileLocation& location, Identity& identity) {
        win32::HANDLE file = win32::CreateFileW(
            location.ToString().c_str(), 0,
            win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE, nullptr,
            win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == win32::INVALID_HANDLE_VALUE)
            return false;
        bool identified = win32::GetFileInformationByHandle(file, &identity.information);
        identity.finalPath = win32::GetFinalPathNameByHandleW(file);
        win32::CloseHandle(file);
        return identified;
    };
    Identity a, b;
    if (!identify(source, a) || !identify(target, b) ||
        a.information.dwVolumeSerialNumber != b.information.dwVolumeSerialNumber ||
        a.information.nFileIndexHigh != b.information.nFileIndexHigh ||
        a.information.nFileIndexLow != b.information.nFileIndexLow)
        return TargetKind::Other;
    bool sameEntry = a.information.nNumberOfLinks <= 1 || a.finalPath.empty() ||
                     b.finalPath.empty() || a.finalPath == b.finalPath;
    return sameEntry ? TargetKind::SourceEntry : TargetKind::HardLink;
}

[[noreturn]] void ThrowCopyError(const FileLocation& source, const FileLocation& target,
                                 std::uint32_t code) {
    if (code == win32::ERROR_FILE_NOT_FOUND)
        throw FileNotFoundError(source.Text(), static_cast<std::int32_t>(code));
    if (code == win32::ERROR_FILE_EXISTS)
        throw FileFoundError(target.Text(), static_cast<std::int32_t>(code));
    throw FileCopyError(source.Text(), target.Text(), static_cast<std::int32_t>(code));
}

// A source that cannot be copied (a folder, a pipe, a link to nothing) fails here, before the
// target is removed for the copy.
void RequireCopyable(const FileLocation& source, const FileLocation& target) {
    win32::HANDLE file = win32::CreateFileW(
        source.ToString().c_str(), win32::GENERIC_READ,
        win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE, nullptr,
        win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win32::INVALID_HANDLE_VALUE)
        ThrowCopyError(source, target, win32::GetLastError());
    win32::CloseHandle(file);
}

// The copy replaces an existing target only once it is whole: a failed one leaves it as it was.
void Copy(const FileLocation& source, const FileLocation& target) {
    if (source.IsEmpty() || target.IsEmpty())
        throw FileCopyError(source.Text(), target.Text(), 0);
    if (!source.Exists())
        throw FileNotFoundError(source.Text(), win32::ERROR_FILE_NOT_FOUND);
    if (!win32::CopyFileW(source.ToString().c_str(), target.ToString().c_str(), false))
        ThrowCopyError(source, target, win32::GetLastError());
}

void Move(const FileLocation& source, const FileLocation& target, win32::DWORD flags) {
    RequireGiven(source);
    RequireGiven(target);
    win32::DWORD sourceAttributes = source.Attributes();
    if (sourceAttributes == invalidAttributes)
        throw FileNotFoundError(source.Text(), win32::ERROR_FILE_NOT_FOUND);
    win32::DWORD targetAttributes = target.Attributes();
    if (targetAttributes != invalidAttributes) {
        if (!(flags & win32::MOVEFILE_REPLACE_EXISTING))
            throw FileFoundError(target.Text(), 0);
        bool sourceIsDirectory = HasAttribute(sourceAttributes, win32::FILE_ATTRIBUTE_DIRECTORY);
        if (sourceIsDirectory != HasAttribute(targetAttributes, win32::FILE_ATTRIBUTE_DIRECTORY))
            throw DirectoryFoundError(sourceIsDirectory ? source.Text() : target.Text(), 0);
        targetAttributes = target.Attributes();
        if (targetAttributes == invalidAttributes)
            throw FileNotFoundError(target.Text(),
                                    static_cast<std::int32_t>(win32::GetLastError()));
        if (targetAttributes & win32::FILE_ATTRIBUTE_READONLY)
            ClearReadOnly(target, targetAttributes);
    }
    if (!win32::MoveFileExW(source.ToString().c_str(), target.ToString().c_str(), flags))
        throw FileMoveError(source.Text(), target.Text(),
                            static_cast<std::int32_t>(win32::GetLastError()));
    if (sourceAttributes & win32::FILE_ATTRIBUTE_READONLY)
        win32::SetFileAttributesW(target.ToString().c_str(), sourceAttributes);
}

// An entry opened as itself: a link there is opened, never followed, and a folder can be listed
// and reached below through the handle, whatever its name comes to hold meanwhile.
struct OpenedEntry {
    AutoHandle handle;
    win32::DWORD attributes = invalidAttributes; // when it could not be opened or described
    win32::BY_HANDLE_FILE_INFORMATION information{};
};

// The entry `name` of an open folder, or without one the entry a location names. When it cannot
// be opened or described, the last error says why.
OpenedEntry OpenEntry(win32::HANDLE folder, const std::string& name) {
    OpenedEntry entry{AutoHandle(win32::OpenEntryW(folder, name.c_str()))};
    if (entry.handle.IsValid() &&
        win32::GetFileInformationByHandle(entry.handle.Get(), &entry.information))
        entry.attributes = entry.information.dwFileAttributes;
    return entry;
}

// A folder of its own, not a link to one nor where another file system is mounted.
bool IsFolder(win32::DWORD attributes) {
    return HasAttribute(attributes, win32::FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & win32::FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder or a file where a file system is mounted, as an open entry describes it: a folder or
// a file that is a reparse point (a link opened as itself is a reparse point alone).
bool IsMountPoint(win32::DWORD attributes) {
    return HasAttribute(attributes, win32::FILE_ATTRIBUTE_REPARSE_POINT) &&
           attributes != win32::FILE_ATTRIBUTE_REPARSE_POINT;
}

// Emptying never unmounts, and nothing on a mounted volume is its to remove: the mount point
// stays, and the log says so once per emptying.
void LogKeptMountPoint(const FileLocation& location) {
    if (IsLogCategoryEnabled("critical"))
        LogStatement("critical") << "Kept the mount point " << location.Text()
                                 << " and what is mounted there";
}

// The codes of an entry that is no longer there: removed meanwhile, which is what was wanted.
bool IsGone(win32::DWORD code) {
    return code == win32::ERROR_FILE_NOT_FOUND || code == win32::ERROR_PATH_NOT_FOUND;
}

// Whether the entry open as `entry` has no name left: removed, by whomever.
bool IsRemoved(win32::HANDLE entry) {
    win32::BY_HANDLE_FILE_INFORMATION information;
    return win32::GetFileInformationByHandle(entry, &information) &&
           information.nNumberOfLinks == 0;
}

// Empties the tree below an open folder through a TreeWalk, so that a folder swapped for a link
// during the walk, or a link planted in the tree, is removed as a link and carries nothing
// outside, and a tree of any depth goes with a few descriptors. A mount point stays with what is
// mounted there, and so do the folders that hold it; the rest goes around it. That is a folder
// or, by a bind mount, a file where a file system is mounted, also one mounted while the walk
// runs, which the removal refuses as in use (170). An entry that is gone when it is reached was
// removed, or renamed beside the walk, which then finds it under its new name (a folder renamed
// at the top would stay otherwise); a folder removed while the walk is in it or about to list it
// is empty to the walk, and one removed before the walk removes it, with no name left, is done;
// any other failure ends the walk, reported on the entry it concerns. Entries are deleted by name,
// but only while the name holds the file listed there (the stand-in's calls given the file index,
// or the folder walked): another entry put at the name (a log rotated, a file saved by renaming it
// away) is a listed entry gone, found where it went. One put there in the moment before the unlink,
// or an empty folder or a link at the name of a folder walked, may go in its place; the listed one
// is then looked for as well.
class TreeEmptying final : public TreeWalk::Visitor {
public:
    TreeEmptying(const OpenedEntry& top, const FileLocation& location)
        : walk_(top.handle.Get(), location) {}

    void Run() { walk_.Run(*this); }

    AutoHandle Visit(win32::HANDLE folder, win32::ListedEntry& entry) override {
        // What was no folder when listed goes at once; a folder, a read-only entry or one that
        // changed meanwhile is looked at first.
        if (!entry.mayBeFolder) {
            if (win32::DeleteFileInFolderW(folder, entry.name.c_str(), entry.fileIndex))
                return {};
            const win32::DWORD code = win32::GetLastError();
            if (code == win32::ERROR_BUSY)
                return Keep(entry.name);
            if (code != win32::ERROR_ACCESS_DENIED)
                return Fail(entry.name, code);
        }
        OpenedEntry opened = OpenEntry(folder, entry.name);
        if (opened.attributes == invalidAttributes)
            return Fail(entry.name, win32::GetLastError());
        // Left as it is, its mode too, which belongs to the mounted volume.
        if (IsMountPoint(opened.attributes))
            return Keep(entry.name);
        // Another entry at the name: the listed one went elsewhere, and this one is not touched.
        if (!TreeWalk::IsListed(entry, opened.information))
            return Fail(entry.name, win32::ERROR_FILE_NOT_FOUND);
        // Cleared first: a read-only folder could not be emptied.
        if ((opened.attributes & win32::FILE_ATTRIBUTE_READONLY) &&
            !win32::SetFileAttributesByHandle(opened.handle.Get(),
                                              opened.attributes & ~win32::FILE_ATTRIBUTE_READONLY))
            return Fail(entry.name, win32::GetLastError());
        if (IsFolder(opened.attributes))
            return std::move(opened.handle);
        if (win32::DeleteFileInFolderW(folder, entry.name.c_str(), entry.fileIndex))
            return {};
        const win32::DWORD code = win32::GetLastError();
        return code == win32::ERROR_BUSY ? Keep(entry.name) : Fail(entry.name, code);
    }

    void Leave(win32::HANDLE folder, const win32::ListedEntry& entry, win32::HANDLE left) override {
        // The folder left holds a mount point, and so does the folder above it.
        if (keptDepth_ > walk_.Depth()) {
            keptDepth_ = walk_.Depth();
            return;
        }
        if (win32::RemoveDirectoryInFolderW(folder, entry.name.c_str(), left))
            return;
        const win32::DWORD code = win32::GetLastError();
        if (code == win32::ERROR_BUSY) {
            // Mounted on since it was listed: what the walk emptied lay below the volume.
            Keep(entry.name);
        } else if (IsGone(code)) {
            // Removed beside the walk, when no name is left to it: done. Otherwise renamed beside
            // the walk, or another entry stands at its name: looked for, and taken where it is
            // found.
            if (!IsRemoved(left))
                walk_.MissedEntry();
        } else {
            throw FileIOError(walk_.LocationOf(entry.name).Text(), static_cast<std::int32_t>(code));
        }
    }

private:
    // The entry `name` of the folder being visited is a mount point: it stays, and so does every
    // folder on the way to it.
    AutoHandle Keep(const std::string& name) {
        LogKeptMountPoint(walk_.LocationOf(name));
        keptDepth_ = walk_.Depth();
        return {};
    }

    // Reports the failure on the entry `name` unless it is gone, removed or renamed beside the
    // walk, which then lists its folder again; returns for a code that is no error while
    // changing (end of file), leaving the entry as it is.
    AutoHandle Fail(const std::string& name, win32::DWORD code) {
        if (!IsGone(code))
            ThrowFileError(FileErrorTable::Changing, code, walk_.LocationOf(name).Text());
        walk_.MissedEntry();
        return {};
    }

    TreeWalk walk_;
    // How many folders of the way down, from the top, hold a mount point that stays.
    std::size_t keptDepth_ = 0;
};

void EmptyOpenFolder(const OpenedEntry& folder, const FileLocation& location) {
    TreeEmptying(folder, location).Run();
}

} // namespace

void FileLocation::CreateDirectory(const win32::SECURITY_ATTRIBUTES* security) const {
    if (IsEmpty())
        throw DirectoryNotFoundError();
    win32::DWORD attributes = Attributes();
    if (attributes != invalidAttributes) {
        if (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)
            return;
        throw DirectoryNotFoundError(text_, 0);
    }
    if (win32::CreateDirectoryW(ToString().c_str(), security))
        return;
    std::uint32_t code = win32::GetLastError();
    // Made meanwhile by another thread or process: with default security, what was asked for is
    // there (a directory with security of its own must be made here, or the caller told).
    if (code == win32::ERROR_ALREADY_EXISTS && security == nullptr &&
        HasAttribute(Attributes(), win32::FILE_ATTRIBUTE_DIRECTORY))
        return;
    ThrowFileError(FileErrorTable::Changing, code, text_);
}

void FileLocation::CreateDirectories() const {
    win32::DWORD attributes = Attributes();
    if (attributes != invalidAttributes) {
        if (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)
            return;
        throw FileFoundError(text_, 0);
    }
    if (!IsRoot())
        Parent().CreateDirectories();
    CreateDirectory();
}

void FileLocation::Delete() const {
    RequireGiven(*this);
    win32::DWORD attributes = Attributes();
    if (attributes == invalidAttributes)
        throw FileNotFoundError(text_, static_cast<std::int32_t>(win32::GetLastError()));
    if (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)
        throw FileNotFoundError(text_, 0);
    if (attributes & win32::FILE_ATTRIBUTE_READONLY)
        ClearReadOnly(*this, attributes);
    if (!win32::DeleteFileW(ToString().c_str()))
        ThrowLastFileError(FileErrorTable::Changing, text_);
}

void FileLocation::Remove() const {
    RequireGiven(*this);
    win32::DWORD attributes = Attributes();
    if (attributes == invalidAttributes)
        return;
    if (attributes & win32::FILE_ATTRIBUTE_READONLY) {
        ClearReadOnly(*this, attributes);
        attributes = Attributes();
        if (attributes == invalidAttributes)
            ThrowLastFileError(FileErrorTable::Changing, text_);
    }
    if (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectory();
    else
        Delete();
}

void FileLocation::RemoveDirectory() const {
    win32::DWORD attributes = Attributes();
    if (!HasAttribute(attributes, win32::FILE_ATTRIBUTE_DIRECTORY))
        throw DirectoryNotFoundError(text_, 0);
    if (attributes & win32::FILE_ATTRIBUTE_READONLY)
        ClearReadOnly(*this, attributes);
    std::string path = ToString();
    bool removed = (attributes & win32::FILE_ATTRIBUTE_REPARSE_POINT)
                       ? win32::DeleteFileW(path.c_str())
                       : win32::RemoveDirectoryW(path.c_str());
    if (!removed)
        throw FileIOError(text_, static_cast<std::int32_t>(win32::GetLastError()));
}

void FileLocation::RemoveWithContents() const {
    RequireGiven(*this);
    if (OpenedEntry top = OpenEntry(nullptr, ToString()); IsFolder(top.attributes))
        EmptyOpenFolder(top, *this);
    Remove();
}

void FileLocation::EmptyDirectoryIfExists() const {
    RequireGiven(*this);
    if (Exists())
        EmptyDirectory();
}

void FileLocation::EmptyDirectory() const {
    OpenedEntry top = OpenEntry(nullptr, ToString());
    // The folder asked for is emptied on whatever volume it lies, a volume mounted there too; the
    // mount point itself stays, as the top always does.
    if (!HasAttribute(top.attributes, win32::FILE_ATTRIBUTE_DIRECTORY)) {
        // A link to a directory elsewhere: what it leads to is not ours to empty.
        if (HasAttribute(top.attributes, win32::FILE_ATTRIBUTE_REPARSE_POINT) &&
            HasAttribute(Attributes(), win32::FILE_ATTRIBUTE_DIRECTORY))
            return;
        throw DirectoryNotFoundError(text_, 0);
    }
    EmptyOpenFolder(top, *this);
}

void FileLocation::CopyTo(const FileLocation& target) const {
    RequireGiven(*this);
    RequireGiven(target);
    win32::DWORD readOnlyTarget = invalidAttributes; // its attributes, restored if the copy fails
    if (Exists()) {
        // A link of the target's own is another entry: the copy replaces it without following it.
        const win32::DWORD targetAttributes = target.Attributes();
        const bool link = HasAttribute(targetAttributes, win32::FILE_ATTRIBUTE_REPARSE_POINT);
        const TargetKind kind = targetAttributes == invalidAttributes || link
                                    ? TargetKind::Other
                                    : KindOfTarget(*this, target);
        // The source's own entry, spelt another way, is no target of its own.
        if (kind == TargetKind::SourceEntry)
            throw FileCopyError(text_, target.text_, 0);
        RequireCopyable(*this, target);
        // What the copy cannot replace is removed first: another name of the source's own file
        // (whose content the source keeps) or a folder (only an empty one goes).
        if (kind == TargetKind::HardLink ||
            (HasAttribute(targetAttributes, win32::FILE_ATTRIBUTE_DIRECTORY) && !link)) {
            target.Remove();
        } else if (HasAttribute(targetAttributes, win32::FILE_ATTRIBUTE_READONLY)) {
            ClearReadOnly(target, targetAttributes);
            readOnlyTarget = targetAttributes;
        }
    }
    try {
        Copy(*this, target);
    } catch (...) {
        if (readOnlyTarget != invalidAttributes)
            win32::SetFileAttributesW(target.ToString().c_str(), readOnlyTarget);
        throw;
    }
}

void FileLocation::MoveTo(const FileLocation& target) const {
    Move(*this, target, win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_COPY_ALLOWED);
}

void FileLocation::MoveToDurably(const FileLocation& target) const {
    Move(*this, target,
         win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_COPY_ALLOWED |
             win32::MOVEFILE_WRITE_THROUGH);
}

void FileLocation::ExchangeWith(const FileLocation& other) const {
    RequireGiven(*this);
    RequireGiven(other);
    for (const FileLocation* location : {this, &other})
        if (location->Attributes() == invalidAttributes)
            throw FileNotFoundError(location->Text(), win32::ERROR_FILE_NOT_FOUND);
    if (!win32::ExchangeNames(ToString().c_str(), other.ToString().c_str(),
                              win32::MOVEFILE_WRITE_THROUGH))
        throw FileMoveError(text_, other.text_, static_cast<std::int32_t>(win32::GetLastError()));
}
