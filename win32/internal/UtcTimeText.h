// Internal to the stand-in: the current time as the stand-in's logs and reports write it,
// "2024-05-01T12:34:56Z".
#pragma once

#include <string>

namespace win32::detail {

std::string UtcTimeText();

} // namespace win32::detail
