#include "foundation/encoders/CRLFLineEnds.h"

#include <algorithm>
#include <cstring>

namespace {

// Finds the CR and LF bytes of a text in order, each kind with memchr, so that text without
// line ends is passed over at memchr's speed.
class LineEndBytes {
public:
    LineEndBytes(const char* begin, const char* end) noexcept
        : end_(end), cr_(Find(begin, '\r')), lf_(Find(begin, '\n')) {}

    // The next CR or LF, or the end; then moves past it.
    const char* Next() noexcept {
        if (cr_ < lf_) {
            const char* at = cr_;
            cr_ = Find(at + 1, '\r');
            return at;
        }
        const char* at = lf_;
        if (at != end_)
            lf_ = Find(at + 1, '\n');
        return at;
    }

private:
    const char* Find(const char* from, char unit) const noexcept {
        const void* found = std::memchr(from, unit, static_cast<std::size_t>(end_ - from));
        return found != nullptr ? static_cast<const char*>(found) : end_;
    }

    const char* end_;
    const char* cr_;
    const char* lf_;
};

// Whether the line-end byte at `at` is half of a pair: a CR before an LF, an LF after a CR.
bool IsPaired(const char* at, const char* begin, const char* end) noexcept {
    return *at == '\r' ? at + 1 != end && at[1] == '\n' : at != begin && at[-1] == '\r';
}

std::size_t CountLineFeeds(const char* begin, const char* end) noexcept {
    // Byte-wide sums over short blocks vectorize without widening every byte to a counter; a
    // block's count fits a byte, and its length a multiple of any vector's leaves no tail loop.
    constexpr std::size_t block = 128;
    std::size_t count = 0;
    while (begin != end) {
        const std::size_t length = std::min(static_cast<std::size_t>(end - begin), block);
        unsigned char sum = 0;
        for (std::size_t n = 0; n < length; ++n)
            sum = static_cast<unsigned char>(sum + (begin[n] == '\n'));
        count += sum;
        begin += length;
    }
    return count;
}

// Makes room in `out` for `length` more bytes; growth at least doubles, as appending does.
char* Extend(AutoUString<UTF8>& out, std::size_t length) {
    const std::size_t start = out.Length();
    if (out.Capacity() - start < length) {
        AutoUString<UTF8> grown;
        grown.Allocate(0, std::max(start + length, 2 * start));
        grown.Append(out.Text());
        out = std::move(grown);
    }
    return out.End();
}

// Text without CR, the usual output of a program: every LF is lone, so the bytes are counted,
// not searched for, before the one pass that copies the lines.
void AppendConvertedLineFeeds(AutoUString<UTF8>& out, const char* begin, const char* end,
                              std::size_t spare) {
    const std::size_t length = static_cast<std::size_t>(end - begin);
    const std::size_t added = CountLineFeeds(begin, end);
    char* write = Extend(out, length + added + spare);
    for (const void* found;
         (found = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin))) != nullptr;) {
        const char* at = static_cast<const char*>(found);
        std::memcpy(write, begin, static_cast<std::size_t>(at - begin));
        write += at - begin;
        *write++ = '\r';
        *write++ = '\n';
        begin = at + 1;
    }
    std::memcpy(write, begin, static_cast<std::size_t>(end - begin));
    out.SetEnd(write + (end - begin));
}

void AppendConverted(AutoUString<UTF8>& out, const char* begin, const char* end,
                     std::size_t spare) {
    if (std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)) == nullptr) {
        AppendConvertedLineFeeds(out, begin, end, spare);
        return;
    }
    std::size_t added = 0;
    LineEndBytes count(begin, end);
    for (const char* at = count.Next(); at != end; at = count.Next())
        added += IsPaired(at, begin, end) ? 0 : 1;
    char* write = Extend(out, static_cast<std::size_t>(end - begin) + added + spare);
    const char* copied = begin;
    LineEndBytes convert(begin, end);
    for (const char* at = convert.Next(); at != end; at = convert.Next()) {
        std::memcpy(write, copied, static_cast<std::size_t>(at - copied));
        write += at - copied;
        bool paired = IsPaired(at, begin, end);
        if (*at == '\n' && !paired)
            *write++ = '\r';
        *write++ = *at;
        if (*at == '\r' && !paired)
            *write++ = '\n';
        copied = at + 1;
    }
    std::memcpy(write, copied, static_cast<std::size_t>(end - copied));
    out.SetEnd(write + (end - copied));
}

} // namespace

AutoUString<UTF8> ToCRLFLineEnds(TextRange text) {
    AutoUString<UTF8> result;
    if (!text.IsEmpty())
        AppendConverted(result, text.begin, text.end, 0);
    return result;
}

void CRLFLineEnds::Append(AutoUString<UTF8>& out, TextRange piece, std::size_t spare) {
    if (piece.IsEmpty())
        return;
    if (completedCR_ && *piece.begin == '\n')
        ++piece.begin;
    completedCR_ = piece.end[-1] == '\r';
    if (!piece.IsEmpty())
        AppendConverted(out, piece.begin, piece.end, spare);
}

AutoUString<UTF8> CRLFLineEnds::Convert(TextRange piece) {
    AutoUString<UTF8> result;
    Append(result, piece);
    return result;
}
