// The everyday owning string: {begin, end, capacity} over a 64-unit inline buffer; the text moves
// to a heap block only beyond 64 units. It carries no terminator of its own.
// Holds AutoUString and CopiedUString (the same string, always filled by copying: for text
// stored beside other data).
#pragma once

#include "foundation/core/TextRange.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <typename E>
class AutoUString {
public:
    using Unit = typename E::Unit;
    using Range = UTextRange<E>;
    static constexpr std::size_t InlineCapacity = 64;

    AutoUString() noexcept : begin_(inline_), end_(inline_) {}
    AutoUString(Range text);
    AutoUString(const Unit* first, const Unit* last) : AutoUString(Range(first, last)) {}
    AutoUString(const Unit* cString) : AutoUString(Range(cString)) {}
    AutoUString(const AutoUString& other) : AutoUString(other.Text()) {}
    AutoUString(AutoUString&& other) noexcept : AutoUString() { TakeFrom(other); }
    ~AutoUString() { ReleaseStorage(); }

    AutoUString& operator=(const AutoUString& other) { return Assign(other.Text()); }
    AutoUString& operator=(AutoUString&& other) noexcept;
    AutoUString& operator=(Range text) { return Assign(text); }
    AutoUString& operator=(const Unit* cString) { return Assign(Range(cString)); }
    // Safe for a range that points into this string: the copy is made before anything is freed.
    AutoUString& Assign(Range text);

    // Drops the text; capacity becomes max(capacityHint, 64, length) and end = begin + length,
    // with the content left for the caller to fill.
    void Allocate(std::size_t length, std::size_t capacityHint);
    // Safe for a range inside this string. Growth takes max(needed, 2 x length, 64).
    void Append(Range text) {
        const std::size_t added = text.Length();
        if (added > capacity_ - Length()) {
            AppendGrowing(text);
        } else if (added != 0) {
            std::memmove(end_, text.begin, added * sizeof(Unit));
            end_ += added;
        }
    }
    // Throws std::out_of_range "SetEnd out of range" outside [begin, begin + capacity].
    void SetEnd(Unit* newEnd);
    // Replaces `count` units at `position` with `text`; does nothing when count is 0 or the span
    // runs past the end (it never inserts).
    void ReplaceRange(std::size_t position, std::size_t count, Range text);
    void Clear() noexcept;

    Unit* Begin() noexcept { return begin_; }
    Unit* End() noexcept { return end_; }
    const Unit* Begin() const noexcept { return begin_; }
    const Unit* End() const noexcept { return end_; }
    std::size_t Length() const noexcept { return static_cast<std::size_t>(end_ - begin_); }
    std::uint64_t Capacity() const noexcept { return capacity_; }
    bool IsEmpty() const noexcept { return end_ == begin_; }
    bool IsOnHeap() const noexcept { return begin_ != inline_; }
    Range Text() const noexcept { return Range(begin_, end_); }
    operator Range() const noexcept { return Text(); }
    std::basic_string_view<Unit> View() const noexcept { return {begin_, Length()}; }

private:
    void AppendGrowing(Range text);
    void TakeFrom(AutoUString& other) noexcept;
    void ReleaseStorage() noexcept;
    void ResetToInline() noexcept;
    // Makes this (empty) string's storage hold at least `capacity` units.
    void Reserve(std::size_t capacity);
    bool Overlaps(Range text) const noexcept;

    Unit* begin_;
    Unit* end_;
    std::uint64_t capacity_ = InlineCapacity;
    Unit inline_[InlineCapacity];
};

// A string stored beside other data (header pairs, JSON member names). Always filled by copying
// text, so its capacity is 64 or exactly its length.
template <typename E>
class CopiedUString : public AutoUString<E> {
public:
    using AutoUString<E>::AutoUString;
    using typename AutoUString<E>::Range;
    using typename AutoUString<E>::Unit;

    CopiedUString() noexcept = default;
    CopiedUString(const CopiedUString&) = default;
    CopiedUString(CopiedUString&&) noexcept = default;
    CopiedUString& operator=(const CopiedUString&) = default;
    CopiedUString& operator=(CopiedUString&&) noexcept = default;
    CopiedUString& operator=(Range text) {
        this->Assign(text);
        return *this;
    }
    CopiedUString& operator=(const Unit* cString) { return *this = Range(cString); }
};

extern template class AutoUString<UTF8>;
extern template class AutoUString<UTF16>;
