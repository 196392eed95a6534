// Reads bytes that it does not own; Rewind goes back to their start.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReader.h"

class ConstDataReader : public DataReader {
public:
    ConstDataReader() noexcept = default;
    explicit ConstDataReader(TextRange bytes) noexcept
        : position_(bytes.begin), end_(bytes.IsEmpty() ? bytes.begin : bytes.end),
          origin_(bytes.begin) {}

    void Rewind() override { position_ = origin_; }
    bool AtEnd() override { return position_ >= end_; }
    void ReadSome(ByteWindow& window) override;
    // Throws NoMoreData, consuming nothing, when fewer bytes remain than asked.
    void Read(std::span<char> bytes) override;

    TextRange Remaining() const noexcept { return TextRange(position_, end_); }

private:
    const char* position_ = nullptr;
    const char* end_ = nullptr;
    const char* origin_ = nullptr;
};
