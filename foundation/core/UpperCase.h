// Full Unicode upper-casing of UTF-8 text (root locale, through ICU's case map).
#pragma once

#include "foundation/core/AutoUString.h"

// Throws ICUResult when ICU fails.
AutoUString<UTF8> ToUpperCase(TextRange text);
