#include "win32/internal/RegistryTree.h"

#include "win32/ErrorCodes.h"
#include "win32/Wtf8.h"
#include "win32/internal/ErrnoMapping.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unicode/uchar.h>
#include <unistd.h>

namespace win32::registry {

namespace {

constexpr std::string_view valuePrefix = "=";
constexpr std::string_view headerMagic = "ZELREG 1 ";
constexpr std::string_view hexDigits = "0123456789ABCDEF";
// Temporary value files: never a key's or value's name, which cannot start with '.'.
constexpr std::string_view temporaryPrefix = ".tmp-";

bool NeedsEscape(char c, bool first) {
    return c == '%' || c == '/' || c == '\0' || (first && (c == '.' || c == '='));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

template <typename Number>
bool ParseNumber(std::string_view& text, char terminator, Number& number) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
        *end != terminator)
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

} // namespace

std::string EncodeName(std::u16string_view name, EntryKind kind) {
    std::string bytes = Wtf8FromUtf16(name);
    std::string encoded(kind == EntryKind::Value ? valuePrefix : "");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (NeedsEscape(c, i == 0)) {
            auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += hexDigits[byte >> 4];
            encoded += hexDigits[byte & 0xF];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

bool DecodeName(std::string_view fileName, EntryKind kind, std::u16string& name) {
    if (fileName.empty() || fileName.front() == '.')
        return false;
    bool isValue = fileName.front() == valuePrefix.front();
    if (isValue != (kind == EntryKind::Value))
        return false;
    if (isValue)
        fileName.remove_prefix(valuePrefix.size());
    std::string bytes;
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        if (fileName[i] != '%') {
            bytes += fileName[i];
            continue;
        }
        if (i + 2 >= fileName.size())
            return false;
        int high = HexValue(fileName[i + 1]);
        int low = HexValue(fileName[i + 2]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    auto decoded = Utf16FromWtf8(bytes);
    if (!decoded || (kind == EntryKind::Key && decoded->empty()))
        return false;
    name = std::move(*decoded);
    return true;
}

std::u16string FoldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& unit : folded) {
        if (unit < 0x80) {
            if (unit >= u'a' && unit <= u'z')
                unit = static_cast<char16_t>(unit - u'a' + u'A');
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            // Windows upper-cases one UTF-16 unit at a time, by the simple case mapping.
            UChar32 upper = u_toupper(unit);
            if (upper <= 0xFFFF)
                unit = static_cast<char16_t>(upper);
        }
    }
    return folded;
}

std::uint32_t CodeFromErrno(int error) {
    if (error == ENOTDIR || error == ELOOP)
        return ERROR_FILE_NOT_FOUND;
    return Win32ErrorFromErrno(error, OperationFamily::Directory);
}

std::uint32_t OpenKeyDirectory(int parentFd, const std::string& name, Descriptor& out) {
    int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return CodeFromErrno();
    out = Descriptor(fd);
    return ERROR_SUCCESS;
}

bool OpenKeyDirectoryBelow(int parentFd, const std::string& relative, Descriptor& out) {
    static std::atomic<bool> unavailable{false};
    if (unavailable.load(std::memory_order_relaxed))
        return false;
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    long fd = ::syscall(SYS_openat2, parentFd, relative.c_str(), &how, sizeof how);
    if (fd < 0) {
        // An old kernel, or a sandbox that filters the call: walk from now on.
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL)
            unavailable.store(true, std::memory_order_relaxed);
        return false;
    }
    out = Descriptor(static_cast<int>(fd));
    return true;
}

std::uint32_t FindEntry(int dirFd, std::u16string_view name, EntryKind kind,
                        std::string& fileName) {
    // Callers mostly spell names as they were created: try that before reading the directory.
    std::string exact = EncodeName(name, kind);
    struct stat info;
    if (::fstatat(dirFd, exact.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (kind == EntryKind::Key ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
        fileName = std::move(exact);
        return ERROR_SUCCESS;
    }
    std::vector<Entry> entries;
    if (std::uint32_t code = ListEntries(dirFd, kind, entries))
        return code;
    std::u16string folded = FoldName(name);
    for (auto& entry : entries) {
        if (entry.folded == folded) {
            fileName = std::move(entry.fileName);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

std::uint32_t ListEntries(int dirFd, EntryKind kind, std::vector<Entry>& entries) {
    entries.clear();
    int error = VisitDirectory(dirFd, [&](const dirent& item) {
        Entry entry;
        if (!DecodeName(item.d_name, kind, entry.name))
            return;
        unsigned char type = item.d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(dirFd, item.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != (kind == EntryKind::Key ? DT_DIR : DT_REG))
            return;
        entry.fileName = item.d_name;
        entry.folded = FoldName(entry.name);
        entries.push_back(std::move(entry));
    });
    if (error != 0)
        return CodeFromErrno(error);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.folded < b.folded; });
    return ERROR_SUCCESS;
}

std::uint32_t ReadValueFile(int dirFd, const std::string& fileName, ValueRecord& value) {
    Descriptor file(::openat(dirFd, fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.Get() < 0)
        return CodeFromErrno();
    struct stat info;
    if (::fstat(file.Get(), &info) != 0)
        return CodeFromErrno();
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    int error;
    std::size_t filled = ReadUpTo(file.Get(), content.data(), content.size(), error);
    if (error != 0) {
        errno = error;
        return CodeFromErrno();
    }
    std::string_view text(content.data(), filled);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (!text.starts_with(headerMagic))
        return ERROR_REGISTRY_CORRUPT;
    text.remove_prefix(headerMagic.size());
    if (!ParseNumber(text, ' ', type) || !ParseNumber(text, '\n', size) || text.size() != size)
        return ERROR_REGISTRY_CORRUPT;
    value.type = type;
    value.data.assign(text.begin(), text.end());
    return ERROR_SUCCESS;
}

std::uint32_t ReplaceValueFile(int dirFd, const std::string& fileName, std::uint32_t type,
                               const std::uint8_t* data, std::uint32_t size) {
    std::string header =
        std::string(headerMagic) + std::to_string(type) + " " + std::to_string(size) + "\n";
    auto fill = [&](int fd) {
        int failure = 0;
        WriteAll(fd, header.data(), header.size(), -1, failure);
        if (failure == 0)
            WriteAll(fd, data, size, -1, failure);
        return failure;
    };
    // A name that is taken after all (the odds are 2^-64) is simply drawn again.
    int error = EEXIST;
    for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt)
        error = WriteFileDurably(
            {dirFd, std::string(temporaryPrefix) + RandomHex(), fileName, Placement::Replace, 0644},
            fill);
    return error == 0 ? ERROR_SUCCESS : CodeFromErrno(error);
}

void RemoveLeftoverTemporaries(int dirFd) {
    std::vector<std::string> leftovers;
    VisitDirectory(dirFd, [&](const dirent& item) {
        if (std::string_view(item.d_name).starts_with(temporaryPrefix))
            leftovers.emplace_back(item.d_name);
    }); // a listing that fails leaves them to the next writer
    for (const auto& name : leftovers)
        ::unlinkat(dirFd, name.c_str(), 0);
}

std::uint32_t KeyLock::Acquire(int folderFd, const std::string& name) {
    if (std::uint32_t code = OpenKeyDirectory(folderFd, name, fd_))
        return code == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : code;
    while (::flock(fd_.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return CodeFromErrno();
    }
    // A key removed while we waited keeps its open directory, now without links.
    struct stat info;
    if (::fstat(fd_.Get(), &info) != 0 || info.st_nlink == 0)
        return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

std::uint32_t RemoveKeyDirectory(int parentFd, const std::string& fileName) {
    Descriptor dir;
    if (std::uint32_t code = OpenKeyDirectory(parentFd, fileName, dir))
        return code;
    while (::flock(dir.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return CodeFromErrno();
    }
    std::vector<Entry> subKeys;
    if (std::uint32_t code = ListEntries(dir.Get(), EntryKind::Key, subKeys))
        return code;
    if (!subKeys.empty())
        return ERROR_ACCESS_DENIED;
    std::vector<std::string> files;
    if (int error = VisitDirectory(dir.Get(), [&](const dirent& item) {
            std::string_view name = item.d_name;
            if (name != "." && name != "..")
                files.emplace_back(name);
        }))
        return CodeFromErrno(error);
    for (const auto& file : files) {
        if (::unlinkat(dir.Get(), file.c_str(), 0) != 0 && errno != ENOENT)
            return CodeFromErrno();
    }
    if (::unlinkat(parentFd, fileName.c_str(), AT_REMOVEDIR) != 0)
        return errno == ENOTEMPTY || errno == EEXIST ? ERROR_ACCESS_DENIED : CodeFromErrno();
    return ERROR_SUCCESS;
}

} // namespace win32::registry
