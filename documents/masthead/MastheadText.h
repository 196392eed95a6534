// The text fields of a masthead's header set: a fixed buffer that keeps the first N bytes of a
// value and drops the rest without error, and the list field that also keeps every earlier
// occurrence of its header.
// Holds MastheadText and MastheadTextList.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteWindow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

template <std::size_t N>
class MastheadText {
public:
    static constexpr std::size_t Capacity = N;

    MastheadText() noexcept : window_(bytes_, bytes_ + N) {}
    MastheadText(const MastheadText& other) noexcept : MastheadText() { Assign(other.Text()); }
    MastheadText& operator=(const MastheadText& other) noexcept {
        Assign(other.Text());
        return *this;
    }

    TextRange Text() const noexcept { return TextRange(window_.origin, window_.position); }
    bool IsEmpty() const noexcept { return window_.position == window_.origin; }
    void Clear() noexcept { window_.position = window_.origin; }
    // Keeps the first N bytes.
    void Assign(TextRange text) noexcept {
        const std::size_t length = std::min(text.Length(), N);
        if (length != 0)
            std::memmove(bytes_, text.begin, length);
        window_.position = bytes_ + length;
    }
    // What a BufferFiller fills: [origin, position) is the text.
    ByteWindow& Window() noexcept { return window_; }

private:
    char bytes_[N];
    ByteWindow window_;
};

// A header that may occur several times: `latest` holds the last occurrence, `earlier` the
// non-empty ones before it, in order.
struct MastheadTextList {
    MastheadText<256> latest;
    std::vector<std::string> earlier;

    // Before an occurrence is taken: a non-empty latest text joins the earlier ones.
    void BeginOccurrence() {
        if (!latest.IsEmpty()) {
            earlier.emplace_back(latest.Text().View());
            latest.Clear();
        }
    }
};
