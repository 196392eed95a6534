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

std::string NameForMessage(std::string_view name) {
    if (IsSpellableName(name))
        return std::string(name);
    std::string spelled;
    spelled.reserve(name.size() + 8);
    for (char byte : name) {
        if (byte == '%')
            spelled += "%25";
        else if (byte == '\\')
            spelled += "%5C";
        else
            spelled += byte;
    }
    return spelled;
}

} // namespace win32
