// The process environment in UTF-8.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"

namespace Windows {

// The variable's value grew between the size query and the read.
class GetEnvironmentVariableBufferTooSmall : public DebuggableException {};

} // namespace Windows

// The value of a variable; empty text for an empty one. An unset variable throws
// Windows::Error 203 (ERROR_ENVVAR_NOT_FOUND).
AutoUString<UTF8> GetEnvironmentVariableUTF8(TextRange name);
