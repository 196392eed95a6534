#include "win32/CurrentThread.h"

#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace win32 {

DWORD GetCurrentThreadId() noexcept {
    return static_cast<DWORD>(::gettid());
}

void SetCurrentThreadDescription(const char* name) noexcept {
    if (name == nullptr)
        return;
    constexpr std::size_t maxLength = 15; // the kernel's limit, without the terminator
    std::size_t length = std::strlen(name);
    if (length > maxLength) {
        length = maxLength;
        // Step back over continuation bytes so no character is cut in half.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    char cut[maxLength + 1];
    std::memcpy(cut, name, length);
    cut[length] = '\0';
    pthread_setname_np(pthread_self(), cut);
}

} // namespace win32
