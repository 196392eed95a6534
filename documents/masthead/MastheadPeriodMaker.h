// Turns a masthead's update-frequency word ("hour", "half day", "two weeks", ...; letters in any
// case, nothing trimmed) into a period in microseconds; any other word means one day.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteWindow.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/time/Duration.h"

class MastheadPeriodMaker : public DataReceiver {
public:
    // Only the first 16 bytes of a value are looked at.
    static constexpr std::size_t WordCapacity = 16;

    void Aim(Duration& period) noexcept { period_ = &period; }

    void Start() override;
    void Receive(TextRange bytes) override;
    void End() override;

    // The period of a lower-case word.
    static Duration PeriodOfWord(TextRange word) noexcept;

private:
    Duration* period_ = nullptr;
    char word_[WordCapacity] = {};
    ByteWindow window_{word_, word_ + WordCapacity};
};
