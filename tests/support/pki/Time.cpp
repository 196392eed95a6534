#include "support/pki/Time.h"

#include "support/pki/OpenSSLHandles.h"

namespace testing_support::pki {

using namespace detail;

Seconds Now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

Time Time::UtcText(std::string text) {
    return Time(V_ASN1_UTCTIME, std::move(text));
}

Time Time::GeneralizedText(std::string text) {
    return Time(V_ASN1_GENERALIZEDTIME, std::move(text));
}

ASN1_TIME* Time::Make() const {
    if (type_ == 0) {
        auto seconds = static_cast<time_t>(instant_.time_since_epoch().count());
        return Check(ASN1_TIME_set(nullptr, seconds), "making a time");
    }
    TimeHolder time(Check(ASN1_STRING_type_new(type_), "making a time"));
    Check(ASN1_STRING_set(time.get(), text_.data(), static_cast<int>(text_.size())),
          "making a time");
    return time.release();
}

} // namespace testing_support::pki
