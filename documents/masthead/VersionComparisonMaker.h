// Compares a header's version number with the version the reader supports. An equal occurrence
// always wins; of unequal ones the first decides (lower or higher, compared unsigned). A value
// that is not a number changes nothing.
#pragma once

#include "documents/masthead/IntegerMaker.h"
#include "documents/masthead/MastheadHeaderSet.h"

#include <cstdint>

class VersionComparisonMaker : public DataReceiver {
public:
    void Aim(MastheadVersionComparison& result, std::int32_t supportedVersion) noexcept {
        result_ = &result;
        supportedVersion_ = static_cast<std::uint32_t>(supportedVersion);
    }

    void Start() override { number_.Start(); }
    void Receive(TextRange bytes) override { number_.Receive(bytes); }
    void End() override;

private:
    IntegerMaker number_;
    MastheadVersionComparison* result_ = nullptr;
    std::uint32_t supportedVersion_ = 0;
};
