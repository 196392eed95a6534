#include "support/TiedChild.h"

#include "win32/ChildLifetime.h"

#include <fcntl.h>
#include <unistd.h>

namespace testing_support {

int StartTiedShell(const std::string& command, const std::function<void()>& inChild) {
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0)
        return -1;
    pid_t child = 0;
    {
        const win32::ChildLifetimeScope tied;
        child = ::fork();
        if (child == 0) {
            if (inChild)
                inChild();
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
    }
    ::close(started[1]);
    // The child joined its job and its group inside fork(); its end closes at its exec, or
    // before, and the child is recorded only then, when it reads as in them.
    char byte;
    while (child > 0 && ::read(started[0], &byte, 1) < 0) {
    }
    ::close(started[0]);
    if (child > 0)
        win32::RecordServiceChild(static_cast<win32::DWORD>(child));
    return child;
}

} // namespace testing_support
