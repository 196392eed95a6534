#include "win32/internal/SystemRoot.h"

#include <cstdlib>

namespace win32 {

std::string SystemRoot() {
    const char* configured = std::getenv("ZEL_SYSTEM_ROOT");
    std::string root = configured && *configured ? configured : "/var/lib/zel";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

} // namespace win32
