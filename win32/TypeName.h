// The type name of a class as the Windows compiler's run-time type information spells it:
// "class " followed by the qualified name, e.g. "class Windows::Error".
#pragma once

#include <string>
#include <typeinfo>

namespace win32 {

std::string ClassTypeName(const std::type_info& type);

} // namespace win32
