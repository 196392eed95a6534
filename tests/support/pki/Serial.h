// Certificate serial numbers of any width: 0, small numbers, 20 bytes and beyond, negative.
#pragma once

#include <cstdint>
#include <string>

typedef struct asn1_string_st ASN1_INTEGER;

namespace testing_support::pki {

struct Serial {
    // The magnitude, big-endian; leading zero bytes do not count (so "" and "\0" are 0). The
    // DER encoding adds a zero byte in front when the top bit of the first byte is set.
    std::string magnitude;
    bool negative = false;

    static Serial Of(std::uint64_t value);
    // 16 random bytes with the top bit clear: a positive serial whose DER content is 16 bytes.
    static Serial Random();

    // A new library integer (the caller frees it); throws PkiError.
    ASN1_INTEGER* Make() const;
};

} // namespace testing_support::pki
