#include "win32/internal/DescriptorIO.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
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
    int copy = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!listing) {
        int error = errno;
        if (copy >= 0)
            ::close(copy);
        return error;
    }
    while (dirent* item = ::readdir(listing))
        visit(*item);
    ::closedir(listing);
    return 0;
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

int WriteFileDurably(const DurableWrite& write, const std::function<int(int fd)>& fill) {
    const int directory = write.directoryFd;
    const char* temporary = write.temporaryName.c_str();
    Descriptor file(::openat(directory, temporary,
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, write.mode));
    if (file.Get() < 0)
        return errno;
    // On disk before it has the final name: a crash must leave the old file or the new one,
    // never a name for an empty or partial file.
    int error = fill(file.Get());
    if (error == 0 && ::fsync(file.Get()) != 0)
        error = errno;
    if (::close(file.Release()) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        if (write.placement == Placement::Replace) {
            if (::renameat(directory, temporary, directory, write.finalName.c_str()) != 0)
                error = errno;
        } else if (::linkat(directory, temporary, directory, write.finalName.c_str(), 0) != 0 &&
                   errno != EEXIST) {
            error = errno;
        }
    }
    if (error != 0 || write.placement == Placement::Keep)
        ::unlinkat(directory, temporary, 0);
    if (error == 0 && write.flushDirectory)
        error = FlushDirectory(directory);
    return error;
}

} // namespace win32
