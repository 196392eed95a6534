#include "foundation/files/OpenFolder.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FolderEntries.h"

#include <string>

namespace {

// The handle, or the opening table's error for the location.
AutoHandle RequireOpened(win32::HANDLE handle, const FileLocation& location) {
    if (handle == win32::INVALID_HANDLE_VALUE) {
        ThrowLastFileError(FileErrorTable::Opening, location.Text());
        throw FileIOError(location.Text(), 0); // a failure without a code is still no folder
    }
    return AutoHandle(handle);
}

} // namespace

OpenFolder::OpenFolder(const FileLocation& location)
    : location_(location),
      handle_(RequireOpened(win32::OpenFolderBelowW(nullptr, location.ToString().c_str(), false),
                            location)) {}

OpenFolder::OpenFolder(const OpenFolder& base, const std::vector<TextRange>& segments, bool create)
    : location_(base.location_) {
    if (segments.empty()) {
        handle_ = RequireOpened(win32::OpenFolderBelowW(base.Handle(), "", create), location_);
        return;
    }
    // One folder at a time, each looked at before the next is reached from it.
    for (std::size_t index = 0; index < segments.size(); ++index) {
        location_ = ChildFileLocation(location_, segments[index]);
        const std::string name(segments[index].View());
        const win32::HANDLE from = index == 0 ? base.Handle() : handle_.Get();
        // A missing folder is made, and a link where the last one should be is replaced by one;
        // a link on the way stays refused.
        const bool last = index + 1 == segments.size();
        win32::HANDLE handle = win32::OpenFolderBelowW(from, name.c_str(), create && last);
        if (handle == win32::INVALID_HANDLE_VALUE && create && !last &&
            win32::GetLastError() == win32::ERROR_PATH_NOT_FOUND)
            handle = win32::OpenFolderBelowW(from, name.c_str(), true);
        // Something other than a folder in the way of folders to make, as CreateDirectories says.
        if (handle == win32::INVALID_HANDLE_VALUE && create &&
            win32::GetLastError() == win32::ERROR_DIRECTORY)
            throw FileFoundError(location_.Text(), 0);
        handle_ = RequireOpened(handle, location_);
        win32::BY_HANDLE_FILE_INFORMATION information;
        if (!win32::GetFileInformationByHandle(handle_.Get(), &information))
            ThrowLastFileError(FileErrorTable::Opening, location_.Text());
        // Opened as a folder, a reparse point is where a file system is mounted: what is mounted
        // there is no part of the tree below the base.
        if (information.dwFileAttributes & win32::FILE_ATTRIBUTE_REPARSE_POINT) {
            handle_ = AutoHandle();
            ThrowFileError(FileErrorTable::Opening, win32::ERROR_BUSY, location_.Text());
        }
    }
}

OpenFolder OpenFolder::ReachedWithoutLinks(const FileLocation& location) {
    AutoHandle handle =
        RequireOpened(win32::OpenEntryWithoutLinksW(location.ToString().c_str()), location);
    win32::BY_HANDLE_FILE_INFORMATION information;
    if (!win32::GetFileInformationByHandle(handle.Get(), &information)) {
        ThrowLastFileError(FileErrorTable::Opening, location.Text());
        throw FileIOError(location.Text(), 0);
    }
    if (!(information.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY))
        ThrowFileError(FileErrorTable::Opening,
                       (information.dwFileAttributes & win32::FILE_ATTRIBUTE_REPARSE_POINT)
                           ? win32::ERROR_STOPPED_ON_SYMLINK
                           : win32::ERROR_DIRECTORY,
                       location.Text());
    return OpenFolder(location, std::move(handle));
}

void OpenFolder::DeleteFile(TextRange name) const {
    const std::string text(name.View());
    if (!win32::DeleteFileInFolderW(handle_.Get(), text.c_str()))
        ThrowLastFileError(FileErrorTable::Changing, ChildFileLocation(location_, name).Text());
}
