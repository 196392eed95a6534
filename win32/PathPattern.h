// PathMatchSpecW of the shell's path utilities: `patterns` holds one or more patterns separated by
// ';' (leading blanks ignored); '*' matches any run of characters, '?' any one, ASCII case is
// ignored, and "*.*" matches every name, also one without a dot.
#pragma once

#include <string_view>

namespace win32 {

bool PathMatchSpecW(std::string_view name, std::string_view patterns) noexcept;

} // namespace win32
