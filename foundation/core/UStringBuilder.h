// Collects received text into one string, allocated once when the capacity hint is right.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/streams/UTextReceiver.h"

#include <cstdint>
#include <utility>

template <typename E>
class UStringBuilder : public UTextReceiver<E> {
public:
    explicit UStringBuilder(std::uint64_t capacityHint) noexcept : capacityHint_(capacityHint) {}

    void Start() override { text_.Allocate(0, capacityHint_); }
    void Receive(UTextRange<E> text) override { text_.Append(text); }
    std::uint64_t Measure(UTextRange<E> text) override { return text_.Length() + text.Length(); }

    const AutoUString<E>& Text() const noexcept { return text_; }
    // Moves the text out and leaves the builder's text empty.
    AutoUString<E> TakeText() noexcept { return std::move(text_); }

private:
    std::uint64_t capacityHint_;
    AutoUString<E> text_;
};
