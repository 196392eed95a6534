// The on-disk form of the registry, below the Reg* calls: how names become file names, how a
// key's children are found ignoring case, how value files are read and replaced, and the lock
// that keeps writers of one key (in any process) apart.
//
// A key is a directory named after the key. A value is a file named "=" + the value name,
// holding the line "ZELREG 1 <type> <size>" and then exactly <size> data bytes. Names are
// WTF-8 with '%', '/' and NUL, a leading '.' and a leading '=' written as %XX, so that names
// starting with '.' (temporary files) or '=' (values) never come from a key name.
#pragma once

#include "win32/internal/DescriptorIO.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32::registry {

enum class EntryKind { Key, Value };

std::string EncodeName(std::u16string_view name, EntryKind kind);
// The name a file stands for, or false for a file that is no key or value of this kind.
bool DecodeName(std::string_view fileName, EntryKind kind, std::u16string& name);
// The name as Windows compares it: every character in upper case.
std::u16string FoldName(std::u16string_view name);

struct Entry {
    std::string fileName;
    std::u16string name;
    std::u16string folded;
};

// Opens the directory `name` in `parentFd` for reading its entries, never through a link there
// (a link where a key should be is no key: 2); the Win32 code of a failure.
std::uint32_t OpenKeyDirectory(int parentFd, const std::string& name, Descriptor& out);

// Opens the key directory that the file names `relative` ('/' between them) name below
// `parentFd` in one call, the kernel refusing a link anywhere on the way; false when that call
// fails for any reason (a link, a name spelt in another case, a kernel without openat2), and the
// caller then walks the keys one at a time.
bool OpenKeyDirectoryBelow(int parentFd, const std::string& relative, Descriptor& out);

// Finds the child of `kind` whose name matches ignoring case: 0 with its file name, 2 when none.
std::uint32_t FindEntry(int dirFd, std::u16string_view name, EntryKind kind, std::string& fileName);
// Every child of `kind`, in Windows order.
std::uint32_t ListEntries(int dirFd, EntryKind kind, std::vector<Entry>& entries);

struct ValueRecord {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// 0, 2 when the file is gone, ERROR_REGISTRY_CORRUPT (1015) when it is not a value file.
std::uint32_t ReadValueFile(int dirFd, const std::string& fileName, ValueRecord& value);
// Writes a temporary file and renames it over `fileName`. Temporary names are random, so no
// leftover of a writer killed mid-write can be in the way.
std::uint32_t ReplaceValueFile(int dirFd, const std::string& fileName, std::uint32_t type,
                               const std::uint8_t* data, std::uint32_t size);

// Removes the temporary files of writers killed mid-write. Only under the key's lock: every
// living writer holds it while its temporary file exists.
void RemoveLeftoverTemporaries(int dirFd);

// An exclusive lock on one key's directory, held by every writer of the key's children.
class KeyLock {
public:
    // Locks the key directory `name` of `folderFd`, or with "." the open directory itself.
    // 0, or ERROR_KEY_DELETED (1018) when the key went away before the lock was had.
    std::uint32_t Acquire(int folderFd, const std::string& name);

private:
    Descriptor fd_;
};

// Removes a key's directory with its values; ERROR_ACCESS_DENIED (5) when it has sub keys.
std::uint32_t RemoveKeyDirectory(int parentFd, const std::string& fileName);

// The Win32 code for an errno (the current one unless given) of a failed call on the tree.
std::uint32_t CodeFromErrno(int error = errno);

} // namespace win32::registry
