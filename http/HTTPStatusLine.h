// The status line of a response head ("HTTP/1.1 404 Not Found", line end included).
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/TextRange.h"

#include <cstdint>

// The line does not begin with "HTTP/", or holds nothing after it.
class NoHTTPStatusCode : public DebuggableException {};

// The digits after the version. NoHTTPStatusCode for a line that is not a status line;
// NotANumeral when no digit follows the version, NumeralTooLarge beyond 32 bits.
std::uint32_t ParseHTTPStatusCode(TextRange statusLine);
// From after the code and its blanks to the line end; empty for a line that is not a status line.
TextRange ParseHTTPReasonPhrase(TextRange statusLine) noexcept;
