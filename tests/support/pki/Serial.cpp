#include "support/pki/Serial.h"

#include "support/pki/OpenSSLHandles.h"

#include <openssl/rand.h>

namespace testing_support::pki {

using namespace detail;

Serial Serial::Of(std::uint64_t value) {
    Serial serial;
    for (; value; value >>= 8)
        serial.magnitude.insert(serial.magnitude.begin(), static_cast<char>(value & 0xFF));
    return serial;
}

Serial Serial::Random() {
    Serial serial;
    serial.magnitude.resize(16);
    Check(RAND_bytes(reinterpret_cast<unsigned char*>(serial.magnitude.data()), 16),
          "making a random serial");
    serial.magnitude[0] = static_cast<char>(serial.magnitude[0] & 0x7F);
    if (serial.magnitude[0] == 0)
        serial.magnitude[0] = 1;
    return serial;
}

ASN1_INTEGER* Serial::Make() const {
    BigNumberHolder number(Check(BN_bin2bn(reinterpret_cast<const unsigned char*>(magnitude.data()),
                                           static_cast<int>(magnitude.size()), nullptr),
                                 "making a serial"));
    BN_set_negative(number.get(), negative ? 1 : 0);
    return Check(BN_to_ASN1_INTEGER(number.get(), nullptr), "making a serial");
}

} // namespace testing_support::pki
