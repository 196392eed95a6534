#include "foundation/files/FileWritingPath.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileItem.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FolderEntries.h"

#include <string>

namespace WindowsPlatform {

void FileWritingPath::Open(const FileLocation& location) {
    FileReadingPath::Open(location, win32::GENERIC_READ | win32::GENERIC_WRITE,
                          win32::CREATE_ALWAYS, win32::FILE_SHARE_READ);
}

void FileWritingPath::OpenForAppending(const FileLocation& location) {
    FileReadingPath::Open(location, win32::GENERIC_READ | win32::GENERIC_WRITE, win32::OPEN_ALWAYS,
                          win32::FILE_SHARE_READ);
}

void FileWritingPath::CreateInFolder(const OpenFolder& folder, TextRange name) {
    OpenInFolder(folder, name, win32::CreateFileInFolderW, win32::GENERIC_WRITE, nullptr);
}

bool FileWritingPath::AppendInFolder(const OpenFolder& folder, TextRange name,
                                     const win32::SECURITY_ATTRIBUTES* security) {
    OpenInFolder(folder, name, win32::OpenFileInFolderW, win32::FILE_APPEND_DATA, security);
    return win32::GetLastError() == win32::ERROR_SUCCESS; // OPEN_ALWAYS's answer, kept since
}

void FileWritingPath::AppendToOwnFileInFolder(const OpenFolder& folder, TextRange name,
                                              const win32::SECURITY_ATTRIBUTES* security,
                                              const char* mark) {
    CloseQuietly();
    location_ = ChildFileLocation(folder.Location(), name);
    const std::string text(name.View());
    TakeOpened(win32::OpenOwnFileInFolderW(folder.Handle(), text.c_str(),
                                           win32::GENERIC_READ | win32::FILE_APPEND_DATA,
                                           win32::FILE_SHARE_READ, security, mark));
}

void FileWritingPath::OpenInFolder(const OpenFolder& folder, TextRange name, OpenInFolderCall open,
                                   win32::DWORD writeAccess,
                                   const win32::SECURITY_ATTRIBUTES* security) {
    CloseQuietly();
    location_ = ChildFileLocation(folder.Location(), name);
    const std::string text(name.View());
    TakeOpened(open(folder.Handle(), text.c_str(), win32::GENERIC_READ | writeAccess,
                    win32::FILE_SHARE_READ, security));
}

void FileWritingPath::TakeOpened(win32::HANDLE handle) {
    if (handle == win32::INVALID_HANDLE_VALUE) {
        ThrowLastFileError(FileErrorTable::Opening, location_.Text());
        throw FileIOError(location_.Text(), 0);
    }
    handle_ = handle;
}

void FileWritingPath::OpenNew(const FileLocation& location,
                              const win32::SECURITY_ATTRIBUTES* security) {
    FileReadingPath::Open(location, win32::GENERIC_READ | win32::GENERIC_WRITE, win32::CREATE_NEW,
                          win32::FILE_SHARE_READ, security);
}

void FileWritingPath::Flush() {
    if (!win32::FlushFileBuffers(handle_))
        ThrowFileError(FileErrorTable::Flushing, win32::GetLastError(), location_.Text());
}

void FileWritingPath::SetLastWriteTime(std::int64_t microseconds) {
    const win32::FILETIME time = LastWriteFileTime(location_, microseconds);
    if (!win32::SetFileTime(handle_, nullptr, nullptr, &time))
        ThrowLastFileError(FileErrorTable::Changing, location_.Text());
}

} // namespace WindowsPlatform
