// Reads at most a given number of bytes of an inner reader.
#pragma once

#include "foundation/streams/DataReader.h"

#include <cstdint>

class SectionReader : public DataReader {
public:
    SectionReader(DataReader& inner, std::uint64_t length) noexcept
        : length_(length), remaining_(length), inner_(&inner) {}

    void Rewind() override;
    bool AtEnd() override { return remaining_ == 0 || inner_->AtEnd(); }
    void ReadSome(ByteWindow& window) override;

    std::uint64_t Remaining() const noexcept { return remaining_; }

private:
    std::uint64_t length_;
    std::uint64_t remaining_;
    DataReader* inner_;
};
