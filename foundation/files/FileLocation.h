// Every path of the system: UTF-8 text whose separators are '\' or '/' (both accepted
// everywhere; '\' is what the system inserts). Platform calls get the text as it is
// (`ToString`); the stand-in alone turns it into a Linux path. `ToWindowsPath` is the UTF-16
// Windows form, a pure text function.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/files/FileName.h"
#include "win32/Types.h"

#include <cstddef>
#include <string>

namespace win32 {
struct SECURITY_ATTRIBUTES;
}

// The root classification of a location's text.
struct PathRoot {
    bool rootAlone = false; // "\", "/", "C:", or "\\server" with nothing after the server
    bool rooted = false;    // starts with a separator or a drive
    bool unc = false;       // starts with two '\'
    bool drive = false;     // an ASCII letter and ':'
    TextRange rootText;     // the drive ("C:"), the UNC server ("\\server") or the separator

    static PathRoot Of(TextRange text) noexcept;
};

class FileLocation {
public:
    // The Windows path limit the system passes everywhere, and the one for a new directory.
    static constexpr std::size_t PathLimit = 259;
    static constexpr std::size_t DirectoryPathLimit = 248;

    FileLocation() = default;
    // One trailing separator is dropped when the text has at least 2 bytes.
    FileLocation(TextRange text);
    FileLocation(const char* text) : FileLocation(TextRange(text)) {}
    FileLocation(const std::string& text) : FileLocation(TextRange(text)) {}
    FileLocation(AutoUString<UTF8>&& text);

    bool IsEmpty() const noexcept { return text_.IsEmpty(); }
    TextRange Text() const noexcept { return text_; }
    AutoUString<UTF8> ToText() const { return text_; }
    // The text, NUL-terminated for the platform's calls.
    std::string ToString() const { return std::string(text_.View()); }
    // The UTF-16 Windows path (long-path form when it needs one), with a terminating zero.
    std::u16string ToWindowsPath(std::size_t limit = PathLimit) const;

    // The root '\' for a location under the root; RootHasNoParent, EmptyFileLocationError or
    // InvalidFileLocation (no separator) otherwise.
    FileLocation Parent() const;
    bool IsRoot() const;
    // The last segment, validated; the empty name for the empty location.
    FileName Name() const;
    AutoUString<UTF8> NameText() const;

    // INVALID_FILE_ATTRIBUTES for the empty location or a failed call.
    win32::DWORD Attributes() const;
    bool Exists() const;
    // InvalidFileAttrs when the attributes cannot be read.
    bool IsDirectory() const;
    // The texts compared ignoring ASCII case: the first differing byte decides by its
    // difference; otherwise the shorter text is less.
    int Compare(const FileLocation& other) const noexcept;
    // Whether `other` lies below this location ('\' and '/' count as the same separator).
    bool IsAncestorOf(const FileLocation& other) const;
    // The offset of the last occurrence of `bytes` starting at or before `start`, or -1.
    std::ptrdiff_t FindLast(TextRange bytes, std::size_t start) const noexcept;

    // The operations that change the file system, defined in FileOperations.cpp. Each refuses
    // the empty location (EmptyFileLocationError) unless said otherwise and fails with the
    // FileIOError classes of FileErrorTables.h. Read-only entries get the attribute cleared for
    // the operation; symbolic links are removed, never followed.
    //
    // One directory; an existing directory is accepted (also one that another process makes
    // meanwhile, unless `security` asks for security of its own). A non-directory there:
    // DirectoryNotFoundError.
    void CreateDirectory(const win32::SECURITY_ATTRIBUTES* security = nullptr) const;
    // The directory and every missing parent, from the top down; a non-directory there:
    // FileFoundError.
    void CreateDirectories() const;
    // A file only: missing or a directory is FileNotFoundError.
    void Delete() const;
    // Whatever the location names, if anything: a file or link is deleted, a directory removed
    // (it must be empty).
    void Remove() const;
    void RemoveDirectory() const;
    // Whatever the location names, if anything, with everything below it: a link is removed,
    // never followed. A mount point is never unmounted: one inside stays as emptying keeps it (so
    // the directory cannot go), and one named here is refused.
    void RemoveWithContents() const;
    // Everything below the directory, which stays; a link inside is removed, never followed,
    // and a link to a directory is left alone. The directory is emptied on whatever volume it
    // lies, one mounted there too. A mount point inside (a folder, or a file bound there, also
    // one mounted while the walk runs) stays with everything on the mounted volume, and so do
    // the folders that hold it; the log says which was kept. Trees are walked from their open
    // folders, never by path: a folder swapped for a link meanwhile is removed as a link.
    void EmptyDirectoryIfExists() const;
    void EmptyDirectory() const;
    // An existing target is replaced once the copy is whole, so a copy that fails leaves it as it
    // was (refused with FileCopyError, code 0, when it is the source's own entry by another
    // spelling).
    void CopyTo(const FileLocation& target) const;
    // Replaces an existing target of the same kind and copies across volumes.
    void MoveTo(const FileLocation& target) const;
    // MoveTo that returns only when the new name is on disk.
    void MoveToDurably(const FileLocation& target) const;
    // Gives this entry and `other` each other's names in one step, so that neither name is ever
    // missing, and returns when that is on disk. Both must exist (FileNotFoundError). Where the
    // file system cannot do it in one step: FileMoveError with code 50 (ERROR_NOT_SUPPORTED).
    void ExchangeWith(const FileLocation& other) const;

private:
    void DropTrailingSeparator() noexcept;

    AutoUString<UTF8> text_;
};

// The parent, a '\' unless it already ends with a separator, and the name without leading and
// trailing separators; an empty name gives a copy of the parent.
FileLocation ChildFileLocation(const FileLocation& parent, TextRange name);
// True for a location whose attributes have no directory bit; InvalidFileAttrs when unreadable.
bool IsFileLocation(const FileLocation& location);
// The empty location when the call fails.
FileLocation GetCurrentDirectoryLocation();
// The running program's file.
FileLocation GetExecutableLocation();

inline bool IsFileSeparator(char byte) noexcept {
    return byte == '\\' || byte == '/';
}
