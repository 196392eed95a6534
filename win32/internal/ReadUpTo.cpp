#include "win32/internal/ReadUpTo.h"

#include <cerrno>
#include <unistd.h>

namespace win32 {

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

} // namespace win32
