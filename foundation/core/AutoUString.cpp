#include "foundation/core/AutoUString.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

template <typename Unit>
void CopyUnits(Unit* target, const Unit* source, std::size_t count) noexcept {
    if (count != 0)
        std::memmove(target, source, count * sizeof(Unit));
}

} // namespace

template <typename E>
AutoUString<E>::AutoUString(Range text) : AutoUString() {
    const std::size_t length = text.Length();
    if (length == 0)
        return;
    Reserve(length);
    CopyUnits(begin_, text.begin, length);
    end_ = begin_ + length;
}

template <typename E>
AutoUString<E>& AutoUString<E>::operator=(AutoUString&& other) noexcept {
    if (this != &other) {
        ReleaseStorage();
        ResetToInline();
        TakeFrom(other);
    }
    return *this;
}

template <typename E>
AutoUString<E>& AutoUString<E>::Assign(Range text) {
    AutoUString copy(text);
    return *this = std::move(copy);
}

template <typename E>
void AutoUString<E>::TakeFrom(AutoUString& other) noexcept {
    // Precondition: this string is in the empty inline state.
    if (other.IsOnHeap()) {
        begin_ = other.begin_;
        end_ = other.end_;
        capacity_ = other.capacity_;
    } else {
        std::memcpy(inline_, other.inline_, sizeof inline_);
        end_ = inline_ + other.Length();
    }
    other.ResetToInline();
}

template <typename E>
void AutoUString<E>::ReleaseStorage() noexcept {
    if (IsOnHeap())
        delete[] begin_;
}

template <typename E>
void AutoUString<E>::ResetToInline() noexcept {
    begin_ = end_ = inline_;
    capacity_ = InlineCapacity;
}

template <typename E>
void AutoUString<E>::Clear() noexcept {
    ReleaseStorage();
    ResetToInline();
}

template <typename E>
void AutoUString<E>::Reserve(std::size_t capacity) {
    if (capacity <= InlineCapacity)
        return;
    begin_ = end_ = new Unit[capacity];
    capacity_ = capacity;
}

template <typename E>
bool AutoUString<E>::Overlaps(Range text) const noexcept {
    const auto first = reinterpret_cast<std::uintptr_t>(text.begin);
    const auto last = reinterpret_cast<std::uintptr_t>(text.end);
    const auto storage = reinterpret_cast<std::uintptr_t>(begin_);
    const auto storageEnd = reinterpret_cast<std::uintptr_t>(begin_ + capacity_);
    return first < storageEnd && last > storage;
}

template <typename E>
void AutoUString<E>::Allocate(std::size_t length, std::size_t capacityHint) {
    const std::size_t capacity = std::max({capacityHint, InlineCapacity, length});
    AutoUString fresh;
    fresh.Reserve(capacity);
    fresh.end_ = fresh.begin_ + length;
    *this = std::move(fresh);
}

template <typename E>
void AutoUString<E>::AppendGrowing(Range text) {
    // Both lengths measure objects in memory, so neither sum nor double can overflow.
    const std::size_t length = Length();
    const std::size_t added = text.Length();
    const std::size_t needed = length + added;
    AutoUString grown;
    grown.Reserve(std::max({needed, 2 * length, InlineCapacity}));
    CopyUnits(grown.begin_, begin_, length);
    CopyUnits(grown.begin_ + length, text.begin, added);
    grown.end_ = grown.begin_ + needed;
    *this = std::move(grown); // the old storage goes last, after `text` was read
}

template <typename E>
void AutoUString<E>::SetEnd(Unit* newEnd) {
    const auto position = reinterpret_cast<std::uintptr_t>(newEnd);
    const auto first = reinterpret_cast<std::uintptr_t>(begin_);
    if (position < first || (position - first) / sizeof(Unit) > capacity_)
        throw std::out_of_range("SetEnd out of range");
    end_ = newEnd;
}

template <typename E>
void AutoUString<E>::ReplaceRange(std::size_t position, std::size_t count, Range text) {
    const std::size_t length = Length();
    // Written so that position + count cannot overflow.
    if (count == 0 || count > length || position > length - count)
        return;
    const std::size_t added = text.Length();
    if (count == 1 && added == 1) {
        begin_[position] = *text.begin;
        return;
    }
    // The replacement may lie inside this string; the moves below would overwrite it.
    if (Overlaps(text)) {
        const AutoUString copy(text);
        ReplaceRange(position, count, copy.Text());
        return;
    }
    const std::size_t tail = length - position - count;
    const std::size_t newLength = length - count + added;
    if (newLength <= capacity_) {
        CopyUnits(begin_ + position + added, begin_ + position + count, tail);
        CopyUnits(begin_ + position, text.begin, added);
        end_ = begin_ + newLength;
        return;
    }
    AutoUString grown;
    grown.Reserve(std::max({newLength, 2 * length, InlineCapacity}));
    CopyUnits(grown.begin_, begin_, position);
    CopyUnits(grown.begin_ + position, text.begin, added);
    CopyUnits(grown.begin_ + position + added, begin_ + position + count, tail);
    grown.end_ = grown.begin_ + newLength;
    *this = std::move(grown);
}

template class AutoUString<UTF8>;
template class AutoUString<UTF16>;
