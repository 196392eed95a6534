// STAND-IN, to be replaced by the transcoding functions (AnsiToU8, ToStdString) once they land.
// The ANSI code page here is UTF-8, so both directions are a copy in which ill-formed sequences
// become U+FFFD, as a lenient code-page conversion makes them. Used only by the exception classes.
#pragma once

#include "foundation/AutoUString.h"

#include <string>

namespace ansi_stand_in {

// A C string in the ANSI code page as UTF-8; a null pointer gives an empty text.
AutoUString<UTF8> AnsiToU8(const char* cString);
// UTF-8 text in the ANSI code page.
std::string U8ToAnsiString(TextRange text);

} // namespace ansi_stand_in
