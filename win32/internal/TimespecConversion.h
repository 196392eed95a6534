// FILETIME to and from the timespec of the file system's status and time calls.
#pragma once

#include "win32/FileTime.h"

#include <ctime>

namespace win32 {

// Times before 1601 give FILETIME 0.
FILETIME FileTimeFromTimespec(const timespec& time) noexcept;
timespec TimespecFromFileTime(const FILETIME& time) noexcept;

} // namespace win32
