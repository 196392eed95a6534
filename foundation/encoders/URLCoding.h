// One-call percent coding, each with one output allocation of a size known in advance.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"
#include "foundation/encoders/CharacterSet.h"

// Bytes of `unchanged` are kept; every other byte becomes '%' and two lower-case digits.
AutoUString<UTF8> URLEncode(TextRange text, const CharacterSet& unchanged);
// Malformed escapes stay as written.
AutoUString<UTF8> URLDecode(TextRange text);
