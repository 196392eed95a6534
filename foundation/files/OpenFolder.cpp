#include "foundation/files/OpenFolder.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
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
    std::string relative;
    for (const TextRange& segment : segments) {
        location_ = ChildFileLocation(location_, segment);
        relative.append(relative.empty() ? "" : "/").append(segment.View());
    }
    win32::HANDLE handle = win32::OpenFolderBelowW(base.Handle(), relative.c_str(), create);
    // Something other than a folder in the way of folders to make, as CreateDirectories says.
    if (handle == win32::INVALID_HANDLE_VALUE && create &&
        win32::GetLastError() == win32::ERROR_DIRECTORY)
        throw FileFoundError(location_.Text(), 0);
    handle_ = RequireOpened(handle, location_);
}

void OpenFolder::DeleteFile(TextRange name) const {
    const std::string text(name.View());
    if (!win32::DeleteFileInFolderW(handle_.Get(), text.c_str()))
        ThrowLastFileError(FileErrorTable::Changing, ChildFileLocation(location_, name).Text());
}
