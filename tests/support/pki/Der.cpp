#include "support/pki/Der.h"

#include "support/pki/OpenSSLHandles.h"

#include <algorithm>

namespace testing_support::pki::der {

std::string Tlv(unsigned char tag, std::string_view content) {
    std::string out(1, static_cast<char>(tag));
    std::size_t length = content.size();
    if (length < 0x80) {
        out.push_back(static_cast<char>(length));
    } else {
        std::string bytes;
        for (; length; length >>= 8)
            bytes.insert(bytes.begin(), static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(0x80 | bytes.size()));
        out += bytes;
    }
    out += content;
    return out;
}

std::string Sequence(const std::vector<std::string>& elements) {
    std::string content;
    for (const auto& element : elements)
        content += element;
    return Tlv(0x30, content);
}

std::string SetOf(std::vector<std::string> elements, unsigned char tag) {
    // DER orders the encodings as octet strings, the shorter first where one is a prefix: as
    // strings compare (unsigned bytes).
    std::sort(elements.begin(), elements.end());
    std::string content;
    for (const auto& element : elements)
        content += element;
    return Tlv(tag, content);
}

std::string OctetString(std::string_view bytes) {
    return Tlv(0x04, bytes);
}

std::string Null() {
    return Tlv(0x05, {});
}

std::string ObjectIdentifier(std::string_view text) {
    auto object = detail::ObjectFromText(text);
    return detail::EncodeDer(i2d_ASN1_OBJECT, object.get(), "encoding an object identifier");
}

std::string DigestAlgorithm(std::string_view digestName) {
    const EVP_MD* digest = detail::DigestByName(digestName);
    return Sequence({ObjectIdentifier(OBJ_nid2sn(EVP_MD_get_type(digest))), Null()});
}

} // namespace testing_support::pki::der
