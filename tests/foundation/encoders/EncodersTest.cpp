#include "foundation/FilterDriving.h"
#include "foundation/core/AsciiCase.h"
#include "foundation/encoders/Base64.h"
#include "foundation/encoders/Base64Decoder.h"
#include "foundation/encoders/Base64Encoder.h"
#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/HexDecoder.h"
#include "foundation/encoders/HexDigits.h"
#include "foundation/encoders/HexEncoder.h"
#include "foundation/encoders/URLCoding.h"
#include "foundation/encoders/URLDecoder.h"
#include "foundation/encoders/URLEncoder.h"
#include "foundation/streams/DataFilterer.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>
#include <string>

namespace {

std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(engine() & 0xFF);
    return bytes;
}

std::string OpenSslBase64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string ReferenceHex(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

std::string AsString(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// RFC 4648 section 10.
const std::pair<std::string, std::string> rfc4648Vectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, RfcVectorsAtEverySplit) {
    for (const auto& [plain, encoded] : rfc4648Vectors) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(AsString(Base64DecodeToBytes(encoded)), plain);
        ExpectSameAtEverySplit([] { return Base64Encoder(); }, plain, encoded);
        ExpectSameAtEverySplit([] { return Base64Decoder(); }, encoded, plain);
    }
    EXPECT_EQ(Base64Encode(TextRange("abc")), "YWJj");
    EXPECT_EQ(Base64Encode(TextRange("a")), "YQ==");
    EXPECT_EQ(Base64Encode(TextRange("ab")), "YWI=");
    EXPECT_EQ(std::string(BytesToBase64Text(TextRange("ab")).View()), "YWI=");
}

TEST(Base64, MatchesOpenSslForEveryLengthAndSplit) {
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string bytes = RandomBytes(length, static_cast<unsigned>(length));
        std::string reference = OpenSslBase64(bytes);
        EXPECT_EQ(Base64Encode(bytes), reference);
        if (length % 7 == 0 || length < 8) {
            ExpectSameAtEverySplit([] { return Base64Encoder(); }, bytes, reference);
            ExpectSameAtEverySplit([] { return Base64Decoder(); }, reference, bytes);
        }
    }
    std::string big = RandomBytes(100000, 99);
    EXPECT_EQ(Base64Encode(big), OpenSslBase64(big));
    EXPECT_EQ(AsString(Base64TextToBytes(OpenSslBase64(big))), big);
}

TEST(Base64, DecoderSkipsEverythingOutsideTheAlphabet) {
    EXPECT_EQ(AsString(Base64DecodeToBytes(TextRange("YW Jj\r\n"))), "abc");
    EXPECT_EQ(AsString(Base64DecodeToBytes(TextRange("YQ"))), "a");
    EXPECT_EQ(AsString(Base64DecodeToBytes(TextRange("Z\tm-9*v=="))), "foo");
    EXPECT_EQ(AsString(Base64DecodeToBytes(TextRange("!!!"))), "");
    // Leftover bits that make no whole byte are dropped.
    EXPECT_EQ(AsString(Base64DecodeToBytes(TextRange("YWJjZ"))), "abc");
    std::string wrapped;
    std::string bytes = RandomBytes(300, 7);
    std::string encoded = OpenSslBase64(bytes);
    for (std::size_t i = 0; i < encoded.size(); i += 64)
        wrapped += encoded.substr(i, 64) + "\r\n";
    EXPECT_EQ(AsString(Base64DecodeToBytes(wrapped)), bytes);
}

TEST(Base64, FinishWithoutRoomOverflows) {
    Base64Encoder encoder;
    std::string input = "a";
    ConstByteWindow in(input.data(), input.data() + 1);
    char buffer[4];
    ByteWindow out(buffer, buffer + 4);
    encoder.Filter(in, out);
    ByteWindow tight(buffer, buffer + 2);
    EXPECT_THROW(encoder.Finish(tight), DataOverflow);
}

TEST(Hex, EncodesAndDecodesAtEverySplit) {
    std::string bytes = "\xAB\x01";
    EXPECT_EQ(ReferenceHex(bytes), "ab01");
    ExpectSameAtEverySplit([] { return HexEncoder(); }, bytes, "ab01");
    ExpectSameAtEverySplit([] { return HexDecoder(); }, "AB01", bytes);
    ExpectSameAtEverySplit([] { return HexDecoder(); }, "ab01", bytes);
    std::string random = RandomBytes(50, 3);
    ExpectSameAtEverySplit([] { return HexEncoder(); }, random, ReferenceHex(random));
    ExpectSameAtEverySplit([] { return HexDecoder(); }, ReferenceHex(random), random);
}

TEST(Hex, InvalidDigitsFail) {
    HexDecoder odd;
    EXPECT_THROW(FilterToString(TextRange("abc"), odd), InvalidHexDigit);
    HexDecoder letters;
    EXPECT_THROW(FilterToString(TextRange("zz"), letters), InvalidHexDigit);
    // The failure comes at once, before Finish.
    HexDecoder early;
    std::string input = "0g";
    ConstByteWindow in(input.data(), input.data() + 2);
    char buffer[4];
    ByteWindow out(buffer, buffer + 4);
    EXPECT_THROW(early.Filter(in, out), InvalidHexDigit);
}

TEST(Hex, DigitHelpers) {
    for (unsigned v = 0; v < 16; ++v) {
        EXPECT_EQ(HexDigitValue(HexDigitCharacter(v)), v);
        EXPECT_EQ(HexDigitValue(RaiseAsciiByte(HexDigitCharacter(v))), v);
    }
}

TEST(URLCoding, OneCallOperations) {
    CharacterSet lettersOnly = LetterCharacters();
    struct Case {
        std::string plain;
        std::string encoded;
    } encodeCases[] = {{"a b", "a%20b"}, {"\xE9", "%e9"}, {"", ""}, {"%", "%25"}, {"ab", "ab"}};
    for (const auto& c : encodeCases) {
        EXPECT_EQ(std::string(URLEncode(c.plain, lettersOnly).View()), c.encoded);
        ExpectSameAtEverySplit([&] { return URLEncoder(lettersOnly); }, c.plain, c.encoded);
    }
    struct DecodeCase {
        std::string encoded;
        std::string plain;
    } decodeCases[] = {
        {"a%2fb", "a/b"}, {"100%", "100%"}, {"%4", "%4"},   {"%%41", "%A"},
        {"%41", "A"},     {"%G1", "%G1"},   {"%4G", "%4G"}, {"%4%41", "%4A"},
        {"", ""},         {"%2F%2f", "//"}, {"%", "%"},
    };
    for (const auto& c : decodeCases) {
        EXPECT_EQ(std::string(URLDecode(c.encoded).View()), c.plain) << c.encoded;
        ExpectSameAtEverySplit([] { return URLDecoder(); }, c.encoded, c.plain);
    }
}

TEST(URLCoding, RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    AutoUString<UTF8> encoded = URLEncode(all, IdentifierCharacters());
    EXPECT_EQ(encoded.Length(), 63u + 3 * (256 - 63));
    EXPECT_EQ(std::string(URLDecode(encoded).View()), all);
}

TEST(AsciiCase, FiltersAndComparison) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string lowered = FilterToString(all, Ascii::CaseLoweringFilter::Instance);
    std::string raised = FilterToString(all, Ascii::CaseRaisingFilter::Instance);
    for (int b = 0; b < 256; ++b) {
        bool capital = b >= 'A' && b <= 'Z';
        bool small = b >= 'a' && b <= 'z';
        EXPECT_EQ(static_cast<unsigned char>(lowered[b]), capital ? b + 32 : b);
        EXPECT_EQ(static_cast<unsigned char>(raised[b]), small ? b - 32 : b);
    }
    ExpectSameAtEverySplit([] { return Ascii::CaseRaisingFilter(); }, "MiXeD cAsE\xC3\xA9",
                           "MIXED CASE\xC3\xA9");
    EXPECT_LT(CompareIgnoringAsciiCase(TextRange("ABC"), TextRange("abd")), 0);
    EXPECT_EQ(CompareIgnoringAsciiCase(TextRange("abc"), TextRange("ABC")), 0);
    EXPECT_LT(CompareIgnoringAsciiCase(TextRange("ab"), TextRange("abc")), 0);
    EXPECT_GT(CompareIgnoringAsciiCase(TextRange("b"), TextRange("A")), 0);
    EXPECT_EQ(CompareIgnoringAsciiCase(TextRange(), TextRange("")), 0);
}

TEST(CharacterSet, NamedSetsHoldExactlyTheirMembers) {
    struct Case {
        const CharacterSet& set;
        std::string members;
    } cases[] = {
        {LetterCharacters(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        {IdentifierCharacters(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"},
        {HexDigitCharacters(), "0123456789ABCDEFabcdef"},
        {DecimalDigitCharacters(), "0123456789"},
        {BlankCharacters(), "\t "},
        {WhiteSpaceCharacters(), "\t\n\r "},
    };
    for (const auto& c : cases) {
        std::string found;
        for (int b = 0; b < 256; ++b)
            if (c.set.Contains(static_cast<unsigned char>(b)))
                found += static_cast<char>(b);
        EXPECT_EQ(found, c.members);
    }
}

} // namespace
