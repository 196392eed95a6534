#include "crypto/digests/OpenSSLHashValue.h"

#include "crypto/digests/HashAlgorithmNames.h"
#include "foundation/core/MessageTemplate.h"
#include "foundation/encoders/HexEncoder.h"
#include "foundation/encoders/Numerals.h"

#include <algorithm>
#include <cstring>

OpenSSLBadHashValueAlgorithm::OpenSSLBadHashValueAlgorithm(int nid)
    : ExceptionPL(ExpandTemplate1("Bad OpenSSLHashValue algorithm NID ({n})", FormatInt64(nid))) {}

OpenSSLNoAlgorithm::OpenSSLNoAlgorithm()
    : ExceptionPL(TextRange("No algorithm specified in OpenSSLHashValue.")) {}

OpenSSLHashValue::OpenSSLHashValue(int nid) : nid_(nid) {
    if (!IsHashAlgorithmNID(nid))
        throw OpenSSLBadHashValueAlgorithm(nid);
}

OpenSSLHashValue::OpenSSLHashValue(TextRange bytes, int nid) : OpenSSLHashValue(nid) {
    const std::size_t length = bytes.Length();
    if (length == 0 || length > MaximumLength)
        return;
    std::memcpy(bytes_.data(), bytes.begin, length);
    length_ = length;
}

OpenSSLHashValue::OpenSSLHashValue(TextRange bytes, TextRange algorithmName)
    : OpenSSLHashValue(bytes, HashAlgorithmNID(algorithmName)) {}

int OpenSSLHashValue::Algorithm() const {
    if (nid_ == 0)
        throw OpenSSLNoAlgorithm();
    return nid_;
}

TextRange OpenSSLHashValue::AlgorithmName() const {
    return HashAlgorithmName(Algorithm());
}

std::string OpenSSLHashValue::ToHex() const {
    std::string hex(2 * length_, '\0');
    ConstByteWindow input = InputWindow(Bytes());
    ByteWindow output(hex.data(), hex.data() + hex.size());
    HexEncoder().Filter(input, output);
    return hex;
}

bool OpenSSLHashValue::operator==(const OpenSSLHashValue& other) const noexcept {
    if (IsEmpty() || other.IsEmpty() || nid_ == 0 || other.nid_ == 0)
        return false;
    return nid_ == other.nid_ && length_ == other.length_ &&
           std::equal(bytes_.begin(), bytes_.begin() + length_, other.bytes_.begin());
}
