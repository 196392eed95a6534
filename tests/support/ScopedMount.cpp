#include "support/ScopedMount.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {

bool EnterOwnMountNamespace() {
    static const bool entered = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
            return false;
        // Private from the root down: the machine's mounts stay as they are, and ours stay here.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return entered;
}

ScopedMount::ScopedMount(const std::string& source, const std::string& target, Access access)
    : target_(target) {
    const unsigned long readOnly = access == Access::ReadOnly ? MS_RDONLY : 0;
    if (source.empty() ? ::mount("tmpfs", target.c_str(), "tmpfs", readOnly, "size=64m,mode=0755")
                       : ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr))
        throw std::runtime_error("mounting at " + target + ": " + std::strerror(errno));
    // A bind mount takes its flags from a second call.
    if (!source.empty() && readOnly &&
        ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | readOnly, nullptr) != 0) {
        const int error = errno;
        ::umount2(target.c_str(), MNT_DETACH);
        throw std::runtime_error("mounting read-only at " + target + ": " + std::strerror(error));
    }
}

ScopedMount::ScopedMount(WithoutAttributes, const std::string& target) : target_(target) {
    if (::mount("ramfs", target.c_str(), "ramfs", 0, "mode=0755") != 0)
        throw std::runtime_error("mounting a ramfs at " + target + ": " + std::strerror(errno));
}

ScopedMount::~ScopedMount() {
    ::umount2(target_.c_str(), MNT_DETACH);
}

} // namespace testing_support
