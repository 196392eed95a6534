// Decodes base64 text that arrives as lines into a data receiver: line ends and every byte
// outside the alphabet are skipped (Base64Decoder).
#pragma once

#include "foundation/encoders/Base64Decoder.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/LineReceiver.h"

class Base64DecodingDataMaker : public LineReceiver {
public:
    void SetTarget(DataReceiver& target) noexcept { target_ = &target; }

    void Start(std::uint64_t offset) override;
    void LineText(TextRange text) override;
    void End(std::uint64_t offset) override;

private:
    Base64Decoder decoder_;
    DataReceiver* target_ = nullptr;
};
