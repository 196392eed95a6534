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

ScopedMount::ScopedMount(const std::string& source, const std::string& target) : target_(target) {
    const int result = source.empty()
                           ? ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=64m,mode=0755")
                           : ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
    if (result != 0)
        throw std::runtime_error("mounting at " + target + ": " + std::strerror(errno));
}

ScopedMount::~ScopedMount() {
    ::umount2(target_.c_str(), MNT_DETACH);
}

} // namespace testing_support
