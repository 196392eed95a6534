// An open file: its location and the platform handle, closed by Close or the destructor. Every
// platform failure becomes a file error through the opening table.
#pragma once

#include "foundation/files/FileLocation.h"
#include "win32/Types.h"

#include <cstdint>

namespace WindowsPlatform {

class FileReadingPath {
public:
    FileReadingPath() = default;
    // Opened for reading; other readers may open it too, and writers when allowed.
    explicit FileReadingPath(const FileLocation& location, bool allowWriters = false);
    // Closes an open handle; a failure is swallowed (the handle is gone regardless).
    ~FileReadingPath();
    FileReadingPath(const FileReadingPath&) = delete;
    FileReadingPath& operator=(const FileReadingPath&) = delete;

    // The disposition CREATE_ALWAYS means create, or truncate in place; a handle that is not a
    // disk file is refused as code 5. `security` applies to a file that the open makes.
    void Open(const FileLocation& location, win32::DWORD access, win32::DWORD disposition,
              win32::DWORD share, const win32::SECURITY_ATTRIBUTES* security = nullptr);
    void Close();
    bool IsOpen() const noexcept { return handle_ != nullptr; }
    std::uint64_t Size() const;

    const FileLocation& Location() const noexcept { return location_; }
    win32::HANDLE Handle() const noexcept { return handle_; }

protected:
    // Closes without reporting; for destructors and failed opens.
    void CloseQuietly() noexcept;

    FileLocation location_;
    win32::HANDLE handle_ = nullptr;
};

} // namespace WindowsPlatform
