// The Win32 file calls over POSIX. Paths are the system's own (UTF-8, '\' and '/' both
// separate), turned into Linux paths by `NativePath`; every call returns what its Windows
// namesake returns and sets the thread's last error to the Win32 code of a failure. Each call first
// asks the failure hook under its Windows name, so tests can make any of them fail.
//
// Windows behaviour kept on purpose:
// - only regular files open; a directory, FIFO, socket or device is refused with 5;
// - a file without any write bit is read-only: opening it for writing, deleting it and
//   replacing it by a move fail with 5 (also for root, which POSIX would let through);
// - attributes, deletion, moves and removal act on a symbolic link itself, never on its
//   target; a link reads as a reparse point (plus the directory bit when it names one).
// - share modes: an open, delete, move or copy that conflicts with another open's access or
//   share mode fails with ERROR_SHARING_VIOLATION (32), also between processes
//   (internal/ShareModes.h); other programs neither see nor honour them.
// Every descriptor is opened close-on-exec. File handles live in the kernel-object table of
// Handles.h: CloseHandle closes them.
#pragma once

#include "win32/FileTime.h"
#include "win32/Handles.h"
#include "win32/LastError.h"
#include "win32/Security.h"
#include "win32/Types.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace win32 {

struct SECURITY_ATTRIBUTES {
    DWORD nLength = sizeof(SECURITY_ATTRIBUTES);
    const SECURITY_DESCRIPTOR* lpSecurityDescriptor = nullptr;
    BOOL bInheritHandle = FALSE;
};

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
// Writing at the end only: asked without GENERIC_WRITE, every write lands at the end of the file,
// whatever offset it names, in one step with the appends of any other program (O_APPEND).
inline constexpr DWORD FILE_APPEND_DATA = 0x4;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
// Returns only when the new name is on disk (the target's folder is flushed).
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// The offset of a positioned ReadFile or WriteFile.
struct OVERLAPPED {
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
};

inline OVERLAPPED OverlappedAt(std::uint64_t offset) noexcept {
    return {static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32)};
}

// CREATE_ALWAYS and OPEN_ALWAYS leave 183 as the last error when the file existed, 0 when not.
// With a security descriptor, a file that the call makes gets its access entries (and its owner,
// when it names a valid one) and never has group or other access; an existing file keeps its own.
HANDLE CreateFileW(const char* path, DWORD desiredAccess, DWORD shareMode,
                   const SECURITY_ATTRIBUTES* security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
DWORD GetFileType(HANDLE handle);
BOOL GetFileSizeEx(HANDLE handle, std::int64_t* size);
// What identifies an open file: a file reached by two paths, or by a hard link, has the same
// volume serial number and file index.
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber = 0;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD nNumberOfLinks = 0;
    DWORD nFileIndexHigh = 0;
    DWORD nFileIndexLow = 0;
};
// The attributes describe a symbolic link opened as itself as FILE_ATTRIBUTE_REPARSE_POINT alone,
// and a folder where a file system is mounted (a bind mount included) as Windows describes a
// mounted folder: FILE_ATTRIBUTE_DIRECTORY with FILE_ATTRIBUTE_REPARSE_POINT.
BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information);
// The C run time's stream over an open file handle, as _fdopen(_open_osfhandle(handle)) gives it
// on Windows, for libraries that read a FILE (the crypto library's file BIOs). The handle is
// closed either way; the stream is the caller's to fclose. Null on failure, with the last error.
std::FILE* OpenStreamOnHandle(HANDLE handle, const char* mode);
// The normalised path by which the file was opened (folder links resolved, "." and ".." gone): two
// hard links of one file give their own paths. Empty on failure.
std::string GetFinalPathNameByHandleW(HANDLE handle);
// Without `overlapped` at the file pointer (which advances), with it at its offset; a write on a
// handle open for appending only goes to the end either way. A read at or past the end succeeds
// with 0 bytes.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written,
               OVERLAPPED* overlapped);
BOOL SetFilePointerEx(HANDLE handle, std::int64_t distance, std::int64_t* newPosition,
                      DWORD moveMethod);
// The file ends at the file pointer.
BOOL SetEndOfFile(HANDLE handle);
BOOL FlushFileBuffers(HANDLE handle);
// Null times are left as they are; the creation time cannot be set on Linux and is ignored.
BOOL SetFileTime(HANDLE handle, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);

DWORD GetFileAttributesW(const char* path);
// Only the read-only bit has a meaning: set, it removes every write bit; clear, it gives the
// owner write access back. A symbolic link has no bits of its own and is left alone.
BOOL SetFileAttributesW(const char* path, DWORD attributes);
// The same for the entry a handle holds (one of FolderEntries.h opened as itself, too), so that
// what was checked is what changes. Windows sets this through SetFileInformationByHandle.
BOOL SetFileAttributesByHandle(HANDLE handle, DWORD attributes);
// With a security descriptor, its owner and access entries are applied (SetNamedSecurityInfoW)
// to a directory created without group or other access; without, the process's defaults.
BOOL CreateDirectoryW(const char* path, const SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(const char* path);
// Removes a file or a symbolic link (also one that names a directory).
BOOL DeleteFileW(const char* path);
// Copies contents, mode bits and last-write time; a partly written target is removed. A target
// that is the source itself (or a hard link of it) fails with 32 and is left as it was. Without
// `failIfExists` the copy is written beside the target (a temporary name in its folder), flushed
// and renamed over it, so a copy that fails leaves the old file whole; a link there is replaced,
// never written through, and a file that an open holds without FILE_SHARE_DELETE is kept (32).
// The copy's writes ask the failure hook as "WriteFile".
BOOL CopyFileW(const char* existing, const char* target, BOOL failIfExists);
BOOL MoveFileExW(const char* existing, const char* target, DWORD flags);
// Gives two existing entries (files, directories or links) each other's names in one step, so
// that no moment finds either name missing. Windows has no such call; Linux's renameat2 does it.
// ERROR_NOT_SUPPORTED where the file system cannot, 2 or 3 when an entry is missing;
// MOVEFILE_WRITE_THROUGH is the only flag taken.
BOOL ExchangeNames(const char* first, const char* second, DWORD flags);
// Windows runs any ".exe" it can read, Linux only a file with an execute bit; Windows has no
// such call. Gives the execute bit to each of owner, group and others that may read the regular
// file; a symbolic link is refused with 5, never followed.
BOOL SetFileExecutable(const char* path);

// A new empty file "<first three characters of prefix><4 hex digits>.tmp" in `directory`;
// returns the number used, 0 on failure. A non-zero `unique` only builds the name.
unsigned GetTempFileNameW(const char* directory, const char* prefix, unsigned unique,
                          std::string& tempFileName);

// The working directory; empty on failure.
std::string GetCurrentDirectoryW();

// Whether the volume holding `path` keeps local file times, as a FAT volume does on Windows
// (which the system learns from GetVolumeInformation). Linux has no drive letters, and its FAT
// driver converts times to and from local time itself: no volume here does.
bool IsLocalTimeVolume(const char* path) noexcept;

} // namespace win32
