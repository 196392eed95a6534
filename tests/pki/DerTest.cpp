#include "support/pki/Der.h"

#include "support/pki/PkiError.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support::pki;

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int byte : bytes)
        out.push_back(static_cast<char>(byte));
    return out;
}

TEST(Der, LengthsInShortAndLongForm) {
    struct Case {
        std::size_t length;
        std::string header;
    };
    const Case cases[] = {
        {0, Bytes({0x04, 0x00})},
        {127, Bytes({0x04, 0x7F})},
        {128, Bytes({0x04, 0x81, 0x80})},
        {255, Bytes({0x04, 0x81, 0xFF})},
        {256, Bytes({0x04, 0x82, 0x01, 0x00})},
        {65536, Bytes({0x04, 0x83, 0x01, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        std::string content(c.length, 'x');
        EXPECT_EQ(der::OctetString(content), c.header + content) << c.length;
    }
}

TEST(Der, SetOfPutsItsElementsInDerOrder) {
    std::string a = Bytes({0x04, 0x01, 0x02});
    std::string b = Bytes({0x04, 0x01, 0x01});
    std::string c = Bytes({0x02, 0x01, 0xFF});
    std::string d = Bytes({0x04, 0x02, 0x01, 0x01});
    EXPECT_EQ(der::SetOf({a, b, d, c}), Bytes({0x31, 0x0D}) + c + b + a + d);
    EXPECT_EQ(der::SetOf({a}, 0xA1), Bytes({0xA1, 0x03}) + a);
    EXPECT_EQ(der::SetOf({}), Bytes({0x31, 0x00}));
}

TEST(Der, IdentifiersAndAlgorithms) {
    EXPECT_EQ(
        der::ObjectIdentifier("1.2.840.113549.1.9.16.2.28"),
        Bytes({0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x1C}));
    EXPECT_EQ(der::ObjectIdentifier("commonName"), Bytes({0x06, 0x03, 0x55, 0x04, 0x03}));
    EXPECT_EQ(der::DigestAlgorithm("SHA256"), Bytes({0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                     0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00}));
    EXPECT_EQ(der::Sequence({der::Null(), der::Null()}),
              Bytes({0x30, 0x04, 0x05, 0x00, 0x05, 0x00}));
    EXPECT_THROW(der::ObjectIdentifier("no such name"), PkiError);
    EXPECT_THROW(der::DigestAlgorithm("sha3000"), PkiError);
}

} // namespace
