#include "win32/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace win32 {

std::string ClassTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = "class ";
    name += status == 0 && demangled ? demangled.get() : type.name();
    return name;
}

} // namespace win32
