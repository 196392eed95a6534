#include "foundation/files/FileReadingPath.h"

#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileIOError.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"

namespace WindowsPlatform {

namespace {

void ThrowOpeningError(std::uint32_t code, const FileLocation& location) {
    ThrowFileError(FileErrorTable::Opening, code, location.Text());
}

} // namespace

FileReadingPath::FileReadingPath(const FileLocation& location, bool allowWriters) {
    Open(location, win32::GENERIC_READ, win32::OPEN_EXISTING,
         win32::FILE_SHARE_READ | (allowWriters ? win32::FILE_SHARE_WRITE : 0));
}

FileReadingPath::~FileReadingPath() {
    CloseQuietly();
}

void FileReadingPath::Open(const FileLocation& location, win32::DWORD access,
                           win32::DWORD disposition, win32::DWORD share,
                           const win32::SECURITY_ATTRIBUTES* security) {
    CloseQuietly();
    location_ = location;
    if (location.IsEmpty())
        throw EmptyFileLocationError();
    const bool truncateInPlace = disposition == win32::CREATE_ALWAYS;
    win32::HANDLE handle = win32::CreateFileW(location.ToString().c_str(), access, share, security,
                                              truncateInPlace ? win32::OPEN_ALWAYS : disposition,
                                              win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == win32::INVALID_HANDLE_VALUE) {
        ThrowOpeningError(win32::GetLastError(), location);
        throw FileIOError(location.Text(), 0); // a failure without a code is still no file
    }
    handle_ = handle;
    std::uint32_t failure = 0;
    if (truncateInPlace && win32::GetLastError() == win32::ERROR_ALREADY_EXISTS &&
        (!win32::SetFilePointerEx(handle, 0, nullptr, win32::FILE_BEGIN) ||
         !win32::SetEndOfFile(handle)))
        failure = win32::GetLastError();
    if (failure == 0) {
        win32::DWORD type = win32::GetFileType(handle);
        if (type == win32::FILE_TYPE_UNKNOWN && win32::GetLastError() != 0)
            failure = win32::GetLastError();
        else if (type != win32::FILE_TYPE_DISK)
            failure = win32::ERROR_ACCESS_DENIED;
    }
    if (failure != 0) {
        CloseQuietly();
        ThrowOpeningError(failure, location);
        // A failure whose code is 0 is not reported; the file stays closed.
    }
}

void FileReadingPath::Close() {
    if (handle_ == nullptr)
        return;
    win32::HANDLE handle = handle_;
    handle_ = nullptr;
    if (!win32::CloseHandle(handle))
        ThrowOpeningError(win32::GetLastError(), location_);
}

void FileReadingPath::CloseQuietly() noexcept {
    if (handle_ != nullptr)
        win32::CloseHandle(handle_);
    handle_ = nullptr;
}

std::uint64_t FileReadingPath::Size() const {
    std::int64_t size = 0;
    if (!win32::GetFileSizeEx(handle_, &size))
        ThrowOpeningError(win32::GetLastError(), location_);
    return static_cast<std::uint64_t>(size);
}

} // namespace WindowsPlatform
