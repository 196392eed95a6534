// Internal to the stand-in: whole-file reads and replacements for the small text files it keeps
// beside the registry (service status, boot units) and reads from /proc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win32::detail {

// Reads at most `limit` bytes; false with errno set when the file cannot be opened or read.
bool ReadSmallFile(const std::string& path, std::string& content, std::size_t limit = 1 << 16);

// Gives `path` the new content durably (WriteFileDurably): a reader in any process sees the old
// file or the new one, never a part. A Win32 code.
std::uint32_t ReplaceSmallFile(const std::string& path, std::string_view content, unsigned mode);

} // namespace win32::detail
