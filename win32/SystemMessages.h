// The system's English message texts for Win32 codes, as FormatMessage gives them
// (each ends in CR LF).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace win32 {

// The text of a code, or nothing when the system has no message for it.
std::optional<std::string_view> SystemMessageText(std::uint32_t code) noexcept;

} // namespace win32
