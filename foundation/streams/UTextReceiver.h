// The push interface for text: Start, any number of Receive calls, End. Measure lets a producer
// ask how long the text would become.
// Holds UTextReceiver and UTextAppender (passes text on into a receiver others start and end).
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

template <typename E>
class UTextReceiver {
public:
    virtual ~UTextReceiver() = default;
    virtual void Start() {}
    virtual void Receive(UTextRange<E> text) { static_cast<void>(text); }
    virtual void End() {}
    virtual std::uint64_t Measure(UTextRange<E> text) {
        static_cast<void>(text);
        return 0;
    }
};

// Passes text on to a receiver that somebody else starts and ends, so that several producers can
// stream into one text.
template <typename E>
class UTextAppender : public UTextReceiver<E> {
public:
    explicit UTextAppender(UTextReceiver<E>* receiver) noexcept : receiver_(receiver) {}
    void Receive(UTextRange<E> text) override { receiver_->Receive(text); }

private:
    UTextReceiver<E>* receiver_;
};
