#include "win32/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace win32 {

void OpenClosedStandardStreams() {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // An open takes the lowest free number, this one: the streams before it are open by now.
        // Left open across exec, as standard streams are.
        if (::open("/dev/null", O_RDWR | O_NOCTTY) < 0)
            return; // no null device: nothing here can keep the numbers
    }
}

} // namespace win32
