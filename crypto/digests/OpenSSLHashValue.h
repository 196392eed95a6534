// A computed digest with its algorithm (a NID of HashAlgorithmNames.h): a fixed-size value that
// never allocates.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"

#include <array>
#include <cstdint>
#include <string>

// "Bad OpenSSLHashValue algorithm NID ({n})"
class OpenSSLBadHashValueAlgorithm : public ExceptionPL {
public:
    explicit OpenSSLBadHashValueAlgorithm(int nid);
};

// "No algorithm specified in OpenSSLHashValue."
class OpenSSLNoAlgorithm : public ExceptionPL {
public:
    OpenSSLNoAlgorithm();
};

class OpenSSLHashValue {
public:
    static constexpr std::size_t MaximumLength = 64; // SHA-512

    // Empty, without algorithm.
    OpenSSLHashValue() noexcept = default;
    // Empty, with the algorithm; OpenSSLBadHashValueAlgorithm for a NID that is not a hash
    // algorithm's.
    explicit OpenSSLHashValue(int nid);
    // The bytes with the algorithm: the NID as above, or a name (an unknown name is NID 0,
    // which is refused). The value stays empty when there are more than 64 bytes.
    OpenSSLHashValue(TextRange bytes, int nid);
    OpenSSLHashValue(TextRange bytes, TextRange algorithmName);

    bool IsEmpty() const noexcept { return length_ == 0; }
    bool HasAlgorithm() const noexcept { return nid_ != 0; }
    TextRange Bytes() const noexcept {
        return TextRange(reinterpret_cast<const char*>(bytes_.data()),
                         reinterpret_cast<const char*>(bytes_.data()) + length_);
    }
    // OpenSSLNoAlgorithm for a value without algorithm.
    int Algorithm() const;
    // The canonical name of the algorithm; as Algorithm for a value without one.
    TextRange AlgorithmName() const;
    // Two lower-case hexadecimal digits per byte.
    std::string ToHex() const;

    // False when either value is empty or has no algorithm, so an empty value equals nothing,
    // itself included; otherwise the same algorithm and the same bytes.
    bool operator==(const OpenSSLHashValue& other) const noexcept;

private:
    std::array<std::uint8_t, MaximumLength> bytes_{};
    std::uint64_t length_ = 0;
    std::int32_t nid_ = 0;
};
