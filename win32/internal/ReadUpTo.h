// One read loop for the small files the stand-in keeps (registry values, the machine key, /proc).
#pragma once

#include <cstddef>

namespace win32 {

// Reads until `capacity` bytes or the end of the file, retrying interrupted reads. Returns the
// count read; `error` is the errno of a failed read, 0 when none failed.
std::size_t ReadUpTo(int fd, void* buffer, std::size_t capacity, int& error) noexcept;

} // namespace win32
