// Path operations shared by the URL builders, and the byte sets that stay unescaped in a path.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

class CharacterSet;

// Letters, digits and ! $ % & ' ( ) * + , - . : ; = @ _ ~ ("%" itself stays, so encoded text
// passes through unchanged).
const CharacterSet& URLPathCharacters();
// The same without ":", for the first segment of a relative path.
const CharacterSet& URLPathNoColonCharacters();

// Resolves "." and ".." segments the way a URL path below a host is resolved.
AutoUString<UTF8> RemoveDotSegments(TextRange path);
// Escapes the colons of the first segment, so that a relative path cannot read as a scheme.
AutoUString<UTF8> EncodeFirstRelativeSegment(TextRange path);
// An optional leading "/" and every byte up to the next "/".
AutoUString<UTF8> FirstPathSegment(TextRange path);
// The range without at most one leading "/".
TextRange StripLeadingSlash(TextRange range);
// After one leading "/" is skipped, everything after the last "/".
TextRange LastPathSegment(TextRange path);
