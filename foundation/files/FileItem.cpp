#include "foundation/files/FileItem.h"

#include "foundation/files/FileIOError.h"
#include "foundation/time/TimeZoneState.h"
#include "win32/FileApi.h"

FileItem::FileItem(const FileLocation& location) {
    if (!Refresh(location))
        throw FileItemError(location.Text(), 0);
}

bool FileItem::Refresh(const FileLocation& location) {
    location_ = location;
    found_ = false;
    if (location.IsEmpty())
        return false;
    win32::HANDLE search = win32::FindFirstFileW(location.ToString().c_str(), &data_);
    if (search == win32::INVALID_HANDLE_VALUE)
        return false;
    win32::FindClose(search);
    found_ = true;
    return true;
}

void FileItem::RequireFound() const {
    if (!found_)
        throw FileItemError(location_.Text(), 0);
}

void FileItem::SetLastWriteTime(std::int64_t microseconds) {
    RequireFound();
    data_.ftLastWriteTime = LastWriteFileTime(location_, microseconds);
    ApplyLastWriteTime();
}

void FileItem::ApplyLastWriteTime() {
    RequireFound();
    std::string path = location_.ToString();
    win32::DWORD attributes = data_.dwFileAttributes;
    if (attributes & win32::FILE_ATTRIBUTE_REPARSE_POINT)
        throw FileItemError(location_.Text(), 0);
    bool readOnly = (attributes & win32::FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly &&
        !win32::SetFileAttributesW(path.c_str(), attributes & ~win32::FILE_ATTRIBUTE_READONLY))
        throw FileItemError(location_.Text(), 0);
    win32::HANDLE file =
        win32::CreateFileW(path.c_str(), win32::GENERIC_READ | win32::GENERIC_WRITE,
                           win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, nullptr,
                           win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    bool applied = file != win32::INVALID_HANDLE_VALUE &&
                   win32::SetFileTime(file, nullptr, nullptr, &data_.ftLastWriteTime);
    if (file != win32::INVALID_HANDLE_VALUE)
        win32::CloseHandle(file);
    if (readOnly)
        win32::SetFileAttributesW(path.c_str(), attributes);
    if (!applied)
        throw FileItemError(location_.Text(), 0);
}

bool IsFATVolume(const FileLocation& location) {
    return win32::IsLocalTimeVolume(location.ToString().c_str());
}

win32::FILETIME LastWriteFileTime(const FileLocation& location, std::int64_t microseconds) {
    auto ticks =
        static_cast<std::uint64_t>(MicrosecondsToFileTime(microseconds, IsFATVolume(location)));
    return {static_cast<win32::DWORD>(ticks), static_cast<win32::DWORD>(ticks >> 32)};
}
