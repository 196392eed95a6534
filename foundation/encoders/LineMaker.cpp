#include "foundation/encoders/LineMaker.h"

#include <algorithm>
#include <cstring>

namespace {

// Finds the next CR or LF with memchr, remembering where each byte was last found so that no
// byte is scanned twice for the same value (data with only CR or only LF line ends stays linear).
class LineEndFinder {
public:
    explicit LineEndFinder(const char* end) noexcept : end_(end) {}

    const char* Next(const char* position) noexcept {
        return std::min(Find(position, '\n', lf_), Find(position, '\r', cr_));
    }

private:
    const char* Find(const char* position, char byte, const char*& cache) const noexcept {
        if (cache == nullptr || cache < position) {
            const void* hit =
                std::memchr(position, byte, static_cast<std::size_t>(end_ - position));
            cache = hit ? static_cast<const char*>(hit) : end_;
        }
        return cache;
    }

    const char* end_;
    const char* lf_ = nullptr;
    const char* cr_ = nullptr;
};

// The line ends as static text, so receivers may keep them.
TextRange LineEndBytes(char first, bool pair) noexcept {
    if (first == '\r')
        return TextRange(pair ? "\r\n" : "\r");
    return TextRange(pair ? "\n\r" : "\n");
}

} // namespace

void LineMaker::Start() {
    offset_ = 0;
    pending_ = 0;
    target_->Start(0);
}

void LineMaker::Receive(TextRange bytes) {
    const char* position = bytes.begin;
    const char* end = bytes.end;
    LineEndFinder finder(end);
    while (position < end) {
        if (pending_ != 0) {
            char current = *position;
            bool pair =
                (pending_ == '\r' && current == '\n') || (pending_ == '\n' && current == '\r');
            std::uint64_t length = pair ? 2 : 1;
            TextRange lineEnd = LineEndBytes(pending_, pair);
            pending_ = 0;
            target_->LineEnd({offset_, offset_ + length}, lineEnd);
            offset_ += length;
            if (pair && ++position == end)
                break;
        }
        const char* found = finder.Next(position);
        if (found != position) {
            target_->LineText(TextRange(position, found));
            offset_ += static_cast<std::uint64_t>(found - position);
        }
        if (found == end)
            break;
        pending_ = *found;
        position = found + 1;
    }
}

void LineMaker::End() {
    if (pending_ != 0) {
        TextRange lineEnd = LineEndBytes(pending_, false);
        pending_ = 0;
        target_->LineEnd({offset_, offset_ + 1}, lineEnd);
        ++offset_;
    }
    target_->End(offset_);
}
