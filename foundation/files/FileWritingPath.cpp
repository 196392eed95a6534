#include "foundation/files/FileWritingPath.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileItem.h"
#include "win32/FileApi.h"

namespace WindowsPlatform {

void FileWritingPath::Open(const FileLocation& location) {
    FileReadingPath::Open(location, win32::GENERIC_READ | win32::GENERIC_WRITE,
                          win32::CREATE_ALWAYS, win32::FILE_SHARE_READ);
}

void FileWritingPath::OpenForAppending(const FileLocation& location) {
    FileReadingPath::Open(location, win32::GENERIC_READ | win32::GENERIC_WRITE, win32::OPEN_ALWAYS,
                          win32::FILE_SHARE_READ);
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
