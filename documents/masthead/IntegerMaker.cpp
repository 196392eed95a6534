#include "documents/masthead/IntegerMaker.h"

#include "foundation/encoders/Numerals.h"

void IntegerMaker::Start() {
    value_ = 0;
    digitSeen_ = false;
    invalid_ = false;
}

void IntegerMaker::Receive(TextRange bytes) {
    for (const char* p = bytes.begin; p < bytes.end && !invalid_; ++p) {
        const char byte = *p;
        if (byte >= '0' && byte <= '9') {
            const auto digit = static_cast<std::uint32_t>(byte - '0');
            digitSeen_ = true;
            if (CanMultiplyUInt32(value_, 10) && CanAddUInt32(value_ * 10, digit))
                value_ = value_ * 10 + digit;
            else
                invalid_ = true;
        } else if (byte != ' ' && byte != '\t') {
            invalid_ = true;
        }
    }
}

void IntegerMaker::End() {
    if (target_ != nullptr) {
        if (std::optional<std::uint32_t> result = Result())
            *target_ = *result;
    }
}

std::optional<std::uint32_t> IntegerMaker::Result() const noexcept {
    if (!digitSeen_ || invalid_)
        return std::nullopt;
    return value_;
}
