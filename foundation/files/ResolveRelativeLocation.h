// Turns a relative path from untrusted data (an archive entry's name) into a location that can
// never leave its base: dot segments are resolved without climbing above the base, a leading
// separator does not make the name absolute, and every segment must be a legal file name.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/files/FileLocation.h"

#include <vector>

// Cut at the first zero byte, then split at every '/' and '\', keeping empty segments.
std::vector<TextRange> SplitPathSegments(TextRange text);
// Removes empty and "." segments; ".." removes itself and the segment before it, if any.
void NormalizePathSegments(std::vector<TextRange>& segments);
// The normalized segments of `relativePath`; a segment that is not a legal file name (control
// bytes, '"', '*', ':', '<', '>', '?', '|') throws IllegalFileName.
std::vector<TextRange> ResolveRelativeSegments(TextRange relativePath);
// `base` followed by the segments ResolveRelativeSegments gives.
FileLocation ResolveRelativeLocation(const FileLocation& base, TextRange relativePath);
