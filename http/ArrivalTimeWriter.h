// The back channel's records: after one opening byte 0x00, for each chunk of body data that
// arrived, its size and the microseconds since the channel was prepared, each as the low 32
// bits in big-endian order.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "foundation/time/Duration.h"

#include <cstdint>

class ArrivalTimeReceiver {
public:
    virtual ~ArrivalTimeReceiver() = default;
    virtual void Start() {}
    // A chunk of `size` bytes at stream `offset` arrived `elapsed` after the start.
    virtual void Record(std::int64_t offset, std::uint64_t size, Duration elapsed) = 0;
    virtual void End() {}
};

class ArrivalTimeWriter : public ArrivalTimeReceiver {
public:
    static constexpr std::size_t RecordSize = 8;

    void SetTarget(DataReceiver& target) noexcept { target_ = &target; }

    void Start() override;
    // Writes a record only for the chunk at the offset it expects next, so a chunk reported
    // twice or out of order is not counted again.
    void Record(std::int64_t offset, std::uint64_t size, Duration elapsed) override;
    void End() override { target_->End(); }

private:
    DataReceiver* target_ = nullptr;
    std::int64_t expectedOffset_ = 0;
};
