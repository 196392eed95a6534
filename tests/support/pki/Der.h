// A few DER building blocks, for values the builder writes itself (signed attributes,
// extension values) and for tests that need a hand-shaped, possibly malformed, value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support::pki::der {

// Tag, definite length, content.
std::string Tlv(unsigned char tag, std::string_view content);
// The elements one after another inside a SEQUENCE (0x30).
std::string Sequence(const std::vector<std::string>& elements);
// A SET OF (0x31, or `tag` for an implicitly tagged one) with its elements in DER order.
std::string SetOf(std::vector<std::string> elements, unsigned char tag = 0x31);
std::string OctetString(std::string_view bytes);
std::string Null();
// An object identifier from its dotted number or a name the crypto library knows.
std::string ObjectIdentifier(std::string_view text);
// The AlgorithmIdentifier of a digest, with NULL parameters, as signatures write it.
std::string DigestAlgorithm(std::string_view digestName);

} // namespace testing_support::pki::der
