#include "foundation/files/ResolveRelativeLocation.h"

#include "foundation/files/FileName.h"

#include <algorithm>
#include <string_view>

std::vector<TextRange> SplitPathSegments(TextRange text) {
    const char* end = text.IsEmpty() ? text.begin : std::find(text.begin, text.end, '\0');
    std::vector<TextRange> segments;
    const char* start = text.begin;
    for (const char* p = start; p != end; ++p) {
        if (*p == '/' || *p == '\\') {
            segments.emplace_back(start, p);
            start = p + 1;
        }
    }
    segments.emplace_back(start, end);
    return segments;
}

void NormalizePathSegments(std::vector<TextRange>& segments) {
    std::size_t kept = 0;
    for (const TextRange& segment : segments) {
        const std::string_view text = segment.View();
        if (text.empty() || text == ".")
            continue;
        if (text == "..") {
            if (kept != 0)
                --kept;
            continue;
        }
        segments[kept++] = segment;
    }
    segments.resize(kept);
}

std::vector<TextRange> ResolveRelativeSegments(TextRange relativePath) {
    std::vector<TextRange> segments = SplitPathSegments(relativePath);
    NormalizePathSegments(segments);
    for (const TextRange& segment : segments)
        FileName{}.Assign(segment); // throws for an illegal name
    return segments;
}

FileLocation ResolveRelativeLocation(const FileLocation& base, TextRange relativePath) {
    FileLocation location = base;
    for (const TextRange& segment : ResolveRelativeSegments(relativePath))
        location = ChildFileLocation(location, segment);
    return location;
}
