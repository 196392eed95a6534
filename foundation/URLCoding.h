// One-call percent coding, each with one output allocation of a size known in advance.
#pragma once

#include "foundation/AutoUString.h"
#include "foundation/CharacterSet.h"
#include "foundation/TextRange.h"

// Bytes of `unchanged` are kept; every other byte becomes '%' and two lower-case digits.
AutoUString<UTF8> URLEncode(TextRange text, const CharacterSet& unchanged);
// Malformed escapes stay as written.
AutoUString<UTF8> URLDecode(TextRange text);
