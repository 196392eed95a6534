#include "support/UnusualEntries.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

namespace {

[[noreturn]] void Throw(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

void MakeFolderChain(const std::string& top, int depth, const std::string& name) {
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; folder >= 0 && level < depth; ++level) {
        if (::mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST)
            break;
        const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = below;
    }
    if (folder < 0)
        Throw("making a folder chain below " + top);
    const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(folder);
    if (file < 0)
        Throw("making the file at the end of a folder chain");
    ::close(file);
}

int FolderChainDepth(const std::string& top, const std::string& name) {
    int depth = 0;
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder >= 0) {
        const int below =
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        if (below >= 0)
            ++depth;
        folder = below;
    }
    return depth;
}

bool SetFolderChainEndImmutable(const std::string& top, bool immutable, const std::string& name) {
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int below; folder >= 0 && (below = ::openat(folder, name.c_str(),
                                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;) {
        ::close(folder);
        folder = below;
    }
    const int file = folder >= 0 ? ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (folder >= 0)
        ::close(folder);
    int flags = 0;
    bool set = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    if (file >= 0)
        ::close(file);
    return set;
}

void MakeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        Throw("a socket at " + path);
    }
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address),
                                             sizeof address) == 0;
    const int error = errno;
    if (socket >= 0)
        ::close(socket);
    errno = error;
    if (!bound)
        Throw("a socket at " + path);
}

} // namespace testing_support
