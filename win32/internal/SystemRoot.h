// The one directory under which the stand-in keeps all machine state (registry, services,
// event log, machine key): $ZEL_SYSTEM_ROOT, or /var/lib/zel. Read on every call so that
// each test can point it at its own temporary root.
#pragma once

#include <string>

namespace win32 {

std::string SystemRoot();

} // namespace win32
