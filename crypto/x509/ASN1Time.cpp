#include "crypto/x509/ASN1Time.h"

#include "crypto/OpenSSLError.h"

#include <algorithm>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <string_view>

namespace {

constexpr std::size_t utcTimeLength = 13;
constexpr std::size_t generalizedTimeLength = 15;

[[noreturn]] void Refuse() {
    ERR_clear_error(); // the message is the class alone: nothing of the library's is involved
    throw InvalidASN1_TIME();
}

int TwoDigits(std::string_view text, std::size_t position) {
    return (text[position] - '0') * 10 + (text[position + 1] - '0');
}

} // namespace

CalendarTime ASN1TimeToCalendarTime(const ASN1_TIME* time) {
    if (time == nullptr || ASN1_STRING_get0_data(time) == nullptr)
        Refuse();
    const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                                static_cast<std::size_t>(std::max(ASN1_STRING_length(time), 0)));
    if ((text.size() != utcTimeLength && text.size() != generalizedTimeLength) ||
        text.back() != 'Z' ||
        !std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
        Refuse();
    // Positions from the end, which both forms share: YY MM DD HH MM SS before the "Z".
    const std::size_t year = text.size() - 13;
    const int century =
        text.size() == generalizedTimeLength ? TwoDigits(text, 0) : (text[0] < '5' ? 20 : 19);
    CalendarTime result;
    result.date.year = century * 100 + TwoDigits(text, year);
    result.date.month = TwoDigits(text, year + 2);
    result.date.day = static_cast<std::uint8_t>(TwoDigits(text, year + 4));
    result.time.hour = static_cast<std::uint8_t>(TwoDigits(text, year + 6));
    result.time.minute = static_cast<std::uint8_t>(TwoDigits(text, year + 8));
    result.time.second = static_cast<std::uint8_t>(TwoDigits(text, year + 10));
    if (!result.IsValid())
        Refuse();
    return result;
}
