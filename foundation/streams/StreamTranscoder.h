// Passes US-ASCII text on to a UTF-8 or UTF-16 receiver, checking every byte. Bytes are staged
// in a fixed buffer that goes to the receiver whenever it is nearly full and at the end of each
// piece, so a text of any length costs no allocation here.
#pragma once

#include "foundation/core/ICUResult.h"
#include "foundation/core/TextRange.h"
#include "foundation/streams/UTextReceiver.h"

#include <cstddef>

template <typename To, typename From>
class StreamTranscoder;

template <typename To>
class StreamTranscoder<To, USAscii> : public UTextReceiver<USAscii> {
public:
    using Unit = typename To::Unit;
    // 4096 bytes of UTF-8 or 2048 units of UTF-16.
    static constexpr std::size_t StagingUnits = 4096 / sizeof(Unit);
    // Room always kept for the widest character of the target encoding.
    static constexpr std::size_t ReserveUnits = 4 / sizeof(Unit);

    explicit StreamTranscoder(UTextReceiver<To>& receiver) noexcept : receiver_(&receiver) {}

    void Start() override {
        staged_ = 0;
        receiver_->Start();
    }
    // Throws InvalidTextEncoding at a byte above 0x7F; what was staged before it may not all
    // have been passed on.
    void Receive(UTextRange<USAscii> text) override {
        for (const char* p = text.begin; p < text.end; ++p) {
            if (static_cast<unsigned char>(*p) > 0x7F)
                throw InvalidTextEncoding();
            staging_[staged_++] = static_cast<Unit>(*p);
            if (StagingUnits - staged_ < ReserveUnits)
                Flush();
        }
        Flush();
    }
    void End() override { receiver_->End(); }

private:
    void Flush() {
        if (staged_ == 0)
            return;
        std::size_t count = staged_;
        staged_ = 0;
        receiver_->Receive(UTextRange<To>(staging_, staging_ + count));
    }

    UTextReceiver<To>* receiver_;
    std::size_t staged_ = 0;
    Unit staging_[StagingUnits];
};
