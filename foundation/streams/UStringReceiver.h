// Builds a string from received text and hands it to a target string when the text ends.
// An AutoUString target adopts the built storage; a CopiedUString target gets a right-sized copy.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/UStringBuilder.h"

#include <type_traits>

template <typename S>
class UStringReceiver : public UTextReceiver<UTF8> {
public:
    static_assert(std::is_same_v<S, AutoUString<UTF8>> || std::is_same_v<S, CopiedUString<UTF8>>);
    static constexpr std::uint64_t CapacityHint = 256;

    explicit UStringReceiver(S* target) noexcept : front_(&builder_), target_(target) {}
    UStringReceiver(const UStringReceiver&) = delete;
    UStringReceiver& operator=(const UStringReceiver&) = delete;
    // Aims the receiver at another string; for a receiver reused across fields.
    void SetTarget(S* target) noexcept { target_ = target; }

    void Start() override { front_->Start(); }
    void Receive(TextRange text) override { front_->Receive(text); }
    void End() override {
        front_->End();
        AutoUString<UTF8> built = builder_.TakeText();
        if constexpr (std::is_same_v<S, CopiedUString<UTF8>>)
            *target_ = built.Text();
        else
            *target_ = std::move(built);
    }

private:
    UTextReceiver<UTF8>* front_;
    S* target_;
    UStringBuilder<UTF8> builder_{CapacityHint};
};
