#include "crypto/trust/Base64Certificate.h"

#include "foundation/encoders/Base64.h"

#include <cstdint>
#include <vector>

AutoX509 DecodeBase64Certificate(TextRange base64) {
    const std::vector<std::uint8_t> der = Base64DecodeToBytes(base64);
    const auto* bytes = reinterpret_cast<const char*>(der.data());
    return CreateX509(TextRange(bytes, bytes + der.size()));
}
