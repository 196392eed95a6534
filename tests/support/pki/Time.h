// Times of certificates and revocation lists: an instant, encoded as UTCTime up to 2049 and
// GeneralizedTime after, as certificates must be; or exact text of either type, for times the
// encoding rules would not make (an offset instead of "Z", no seconds, a 30 February).
#pragma once

#include <chrono>
#include <string>
#include <utility>

typedef struct asn1_string_st ASN1_TIME;

namespace testing_support::pki {

using Seconds = std::chrono::sys_seconds;

// The current time, in whole seconds.
Seconds Now();

class Time {
public:
    Time(Seconds instant) : instant_(instant) {}
    // "YYMMDDHHMMSSZ" and "YYYYMMDDHHMMSSZ" as intended; the text is not checked.
    static Time UtcText(std::string text);
    static Time GeneralizedText(std::string text);

    // A new library time (the caller frees it); throws PkiError.
    ASN1_TIME* Make() const;

private:
    Time(int type, std::string text) : type_(type), text_(std::move(text)) {}
    Seconds instant_{};
    int type_ = 0; // 0: from instant_; otherwise the ASN.1 type of text_
    std::string text_;
};

} // namespace testing_support::pki
