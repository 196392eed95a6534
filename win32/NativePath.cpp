#include "win32/NativePath.h"

#include <algorithm>

namespace win32 {

std::string NativePath(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool IsSpellableName(std::string_view name) noexcept {
    return name.find('\\') == std::string_view::npos;
}

} // namespace win32
