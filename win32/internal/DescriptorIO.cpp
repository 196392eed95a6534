#include "win32/internal/DescriptorIO.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

int Descriptor::Release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

std::size_t ReadUpTo(int fd, void* buffer, std::size_t capacity, int& error) noexcept {
    char* bytes = static_cast<char*>(buffer);
    std::size_t filled = 0;
    error = 0;
    while (filled < capacity) {
        ssize_t got = ::read(fd, bytes + filled, capacity - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

std::size_t WriteAll(int fd, const void* data, std::size_t size, std::int64_t offset,
                     int& error) noexcept {
    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    error = 0;
    while (written < size) {
        ssize_t count = offset < 0 ? ::write(fd, bytes + written, size - written)
                                   : ::pwrite(fd, bytes + written, size - written,
                                              offset + static_cast<std::int64_t>(written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    return written;
}

int VisitDirectory(int directoryFd, const std::function<void(const dirent&)>& visit) {
    // The kernel's records as they come, through a descriptor with a cursor of its own, into a
    // buffer on the stack: the C library's directory stream would look at that descriptor again
    // (fstat and two fcntl) and allocate its buffer each time, and a walk lists every folder of a
    // tree.
    static_assert(sizeof(dirent) == sizeof(dirent64) &&
                  offsetof(dirent, d_name) == offsetof(dirent64, d_name));
    const Descriptor copy(::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (copy.Get() < 0)
        return errno;
    alignas(dirent64) std::byte buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(copy.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? 0 : errno;
        for (ssize_t at = 0; at < got;) {
            const auto* item = reinterpret_cast<const dirent*>(buffer + at);
            visit(*item);
            at += item->d_reclen;
        }
    }
}

int FlushDirectory(int directoryFd) noexcept {
    return ::fsync(directoryFd) == 0 ? 0 : errno;
}

int FlushDirectory(const std::string& path) noexcept {
    Descriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.Get() < 0 ? errno : FlushDirectory(directory.Get());
}

std::string RandomHex() {
    static constexpr std::string_view hexDigits = "0123456789ABCDEF";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
        bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter ^
               static_cast<std::uint64_t>(::time(nullptr)); // retried on a clash all the same
    std::string text(16, '0');
    for (char& digit : text) {
        digit = hexDigits[bits & 0xF];
        bits >>= 4;
    }
    return text;
}

namespace {

// Gives the open file `fd` the name `name` in `directory`, never replacing what holds it.
int LinkOpenFile(int fd, int directory, const char* name) noexcept {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), directory, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

bool CannotMakeUnnamedFiles(int error) noexcept {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

int WriteFileDurably(const DurableWrite& write, const std::function<int(int fd)>& fill) {
    const int directory = write.directoryFd;
    const char* temporary = write.temporaryName.c_str();
    // Whatever holds the temporary name is not ours to write through or reuse.
    struct stat planted;
    if (::fstatat(directory, temporary, &planted, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    // The file has no name until it is whole, where the file system allows it, so a writer
    // killed while filling it leaves nothing behind; elsewhere it is made under the temporary
    // name at once.
    bool named = false; // the temporary name is ours and must go
    Descriptor file(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, write.mode));
    if (file.Get() < 0) {
        if (!CannotMakeUnnamedFiles(errno))
            return errno;
        file =
            Descriptor(::openat(directory, temporary,
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, write.mode));
        if (file.Get() < 0)
            return errno;
        named = true;
    }
    // On disk before it has the final name: a crash must leave the old file or the new one,
    // never a name for an empty or partial file.
    int error = fill(file.Get());
    if (error == 0 && ::fsync(file.Get()) != 0)
        error = errno;
    bool placed = false;
    if (error == 0 && !named) {
        if (write.placement == Placement::Keep) {
            error = LinkOpenFile(file.Get(), directory, write.finalName.c_str());
            if (error == EEXIST)
                error = 0; // a file already there wins
            placed = true;
        } else {
            // rename() replaces in one step; it needs a name to rename.
            error = LinkOpenFile(file.Get(), directory, temporary);
            named = error == 0;
        }
    }
    if (::close(file.Release()) != 0 && error == 0)
        error = errno;
    if (error == 0 && !placed) {
        if (write.placement == Placement::Replace) {
            if (::renameat(directory, temporary, directory, write.finalName.c_str()) != 0)
                error = errno;
            else
                named = false;
        } else if (::linkat(directory, temporary, directory, write.finalName.c_str(), 0) != 0 &&
                   errno != EEXIST) {
            error = errno;
        }
    }
    if (named)
        ::unlinkat(directory, temporary, 0);
    if (error == 0 && write.flushDirectory)
        error = FlushDirectory(directory);
    return error;
}

} // namespace win32
