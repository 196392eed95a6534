// Mounts for the tests that need one (as root), made in a mount namespace of the test process's
// own: none is seen by the rest of the machine, and none outlives the process.
#pragma once

#include <string>

namespace testing_support {

// Moves the calling thread, and every process and thread it starts from then on, into a mount
// namespace of its own from which no mount propagates to the machine's. False when that is not
// allowed (not root, no namespaces): the test then skips. Once per process is enough; later
// calls find the namespace entered.
bool EnterOwnMountNamespace();

// A folder mounted at the existing folder `target` for as long as the object lives: `source`
// bound there (a bind mount, on the same file system as the folder above it; a file bound onto
// an existing file too), or a new, empty tmpfs when `source` is empty (another file system);
// read-only when asked, as a volume mounted so is. Made after EnterOwnMountNamespace; throws
// std::runtime_error when the mount fails.
class ScopedMount {
public:
    enum class Access { ReadWrite, ReadOnly };

    ScopedMount(const std::string& source, const std::string& target,
                Access access = Access::ReadWrite);
    // A new, empty ramfs: a file system that holds no extended attributes.
    struct WithoutAttributes {};
    ScopedMount(WithoutAttributes, const std::string& target);
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

private:
    std::string target_;
};

} // namespace testing_support
