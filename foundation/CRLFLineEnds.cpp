#include "foundation/CRLFLineEnds.h"

#include <cstring>

namespace {

// Counts the LF bytes the rule adds: one before each lone LF, one after each lone CR.
std::size_t AddedLineFeeds(const char* begin, const char* end) noexcept {
    std::size_t added = 0;
    char previous = '\0';
    for (const char* at = begin; at != end; ++at) {
        char unit = *at;
        if ((unit == '\n' && previous != '\r') || (unit != '\n' && previous == '\r'))
            ++added;
        previous = unit;
    }
    if (previous == '\r')
        ++added;
    return added;
}

void WriteWithCRLF(const char* begin, const char* end, char* out) noexcept {
    char previous = '\0';
    for (const char* at = begin; at != end; ++at) {
        char unit = *at;
        if (unit == '\n' && previous != '\r')
            *out++ = '\r';
        else if (unit != '\n' && previous == '\r')
            *out++ = '\n';
        *out++ = unit;
        previous = unit;
    }
    if (previous == '\r')
        *out = '\n';
}

} // namespace

AutoUString<UTF8> ToCRLFLineEnds(TextRange text) {
    AutoUString<UTF8> result;
    if (text.IsEmpty())
        return result;
    std::size_t added = AddedLineFeeds(text.begin, text.end);
    result.Allocate(text.Length() + added, 0);
    if (added == 0)
        std::memcpy(result.Begin(), text.begin, text.Length());
    else
        WriteWithCRLF(text.begin, text.end, result.Begin());
    return result;
}

AutoUString<UTF8> CRLFLineEnds::Convert(TextRange piece) {
    if (piece.IsEmpty())
        return {};
    if (completedCR_ && *piece.begin == '\n')
        ++piece.begin;
    completedCR_ = piece.end[-1] == '\r';
    return ToCRLFLineEnds(piece);
}
