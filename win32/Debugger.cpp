#include "win32/Debugger.h"

#include "win32/CodePages.h"
#include "win32/internal/DescriptorIO.h"

#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

// Reads up to `capacity` bytes of a small /proc file; returns the count read, 0 on failure.
std::size_t ReadProcFile(const char* path, char* buffer, std::size_t capacity) noexcept {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int error;
    std::size_t filled = ReadUpTo(fd, buffer, capacity, error);
    ::close(fd);
    return filled;
}

} // namespace

bool IsDebuggerPresent() noexcept {
    char buffer[4096];
    std::string_view status(buffer, ReadProcFile("/proc/self/status", buffer, sizeof buffer));
    constexpr std::string_view key = "\nTracerPid:";
    std::size_t at = status.find(key);
    if (at == std::string_view::npos)
        return false;
    std::string_view rest = status.substr(at + key.size());
    while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' '))
        rest.remove_prefix(1);
    long tracer = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), tracer);
    return tracer != 0;
}

void OutputDebugStringW(const char16_t* text) noexcept {
    if (text == nullptr || *text == u'\0' || !IsDebuggerPresent())
        return;
    int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0);
    if (needed <= 1)
        return;
    try {
        std::vector<char> utf8(static_cast<std::size_t>(needed));
        int written = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), needed);
        int error;
        if (written > 1)
            WriteAll(STDERR_FILENO, utf8.data(), static_cast<std::size_t>(written - 1), -1, error);
    } catch (...) {
        // Out of memory: debug output is best effort.
    }
}

} // namespace win32
