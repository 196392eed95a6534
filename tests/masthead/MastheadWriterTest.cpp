#include "support/masthead/MastheadWriter.h"

#include "documents/masthead/MastheadOperator.h"
#include "foundation/encoders/Base64.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support::masthead;

TEST(MastheadWriter, TheMastheadMessageIsCanonicalMIME) {
    MastheadSpec spec;
    spec.headers = {{kGatherURLHeader, "https://127.0.0.1:52311"}, {kFipsHeader, "1"}};
    spec.parts = {{"text/plain", "", {}, "line 1\nline 2\r\n"},
                  {"text/plain", "Operator-List", {{"X-Extra", "e"}}, "version=2\r"}};
    EXPECT_EQ(MastheadMessage(spec),
              "MIME-Version: 1.0\r\n"
              "Content-Type: multipart/related; type=\"Application/x-Pravel-Site-Masthead\"; "
              "boundary=\"zel-masthead-related\"\r\n"
              "X-Pravel-Site-Gather-URL: https://127.0.0.1:52311\r\n"
              "X-ZEL-Require-FIPS-Cryptography: 1\r\n"
              "\r\n"
              "--zel-masthead-related\r\n"
              "Content-Type: text/plain\r\n"
              "\r\n"
              "line 1\r\nline 2\r\n\r\n"
              "--zel-masthead-related\r\n"
              "Content-Type: text/plain\r\n"
              "Content-ID: Operator-List\r\n"
              "X-Extra: e\r\n"
              "\r\n"
              "version=2\r\n\r\n"
              "--zel-masthead-related--");
    spec.mastheadType.clear();
    spec.parts.clear();
    const std::string withoutType = MastheadMessage(spec);
    EXPECT_EQ(withoutType.substr(0, withoutType.find("X-")),
              "MIME-Version: 1.0\r\n"
              "Content-Type: multipart/related; boundary=\"zel-masthead-related\"\r\n");
    EXPECT_TRUE(withoutType.ends_with("\r\n\r\n--zel-masthead-related--"));
}

TEST(MastheadWriter, SignaturePartsFollowTheContent) {
    SignaturePart base64{"\x01\x02\xff"};
    SignaturePart raw{"raw bytes", "text/plain", "7bit"};
    EXPECT_EQ(SignedMessage("content", {base64, raw}),
              "MIME-Version: 1.0\r\n"
              "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
              "micalg=sha-256; boundary=\"zel-masthead-signed\"\r\n"
              "\r\n"
              "This is an S/MIME signed message\r\n"
              "--zel-masthead-signed\r\n"
              "content\r\n"
              "--zel-masthead-signed\r\n"
              "Content-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n"
              "\r\n"
              "AQL/\r\n"
              "--zel-masthead-signed\r\n"
              "Content-Type: text/plain; name=\"smime.p7s\"\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n"
              "\r\n"
              "raw bytes\r\n"
              "--zel-masthead-signed--\r\n");
}

TEST(MastheadWriter, OperatorListsReadBackAsWritten) {
    const std::string text = OperatorListText(
        {{"1", "alice", "user", "db1"}, {"2", "bob", "admin", "db2", "Disable", "TRUE"}});
    EXPECT_EQ(text, "version=2\r\n"
                    ":seq=1:cn=alice:type=user:dbname=db1:actions=Enable:\r\n"
                    ":seq=2:cn=bob:type=admin:dbname=db2:actions=Disable:dbis=TRUE:\r\n");
    std::vector<MastheadOperator> operators;
    ASSERT_TRUE(ParseOperatorList(operators, text, true));
    EXPECT_EQ(operators,
              (std::vector<MastheadOperator>{{1, "alice", "user", "db1", true, true, false},
                                             {2, "bob", "admin", "db2", false, true, true}}));
}

TEST(MastheadWriter, ImagesAreBase64InLinesOf64) {
    const auto parts = UsualMastheadParts("text", {}, 1000);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].contentType, "image/x-bmp");
    const std::string& lines = parts[1].body;
    EXPECT_EQ(lines.find('\n'), 65u);
    const std::vector<std::uint8_t> image = Base64TextToBytes(lines);
    ASSERT_EQ(image.size(), 1000u);
    EXPECT_EQ(image[999], static_cast<std::uint8_t>((999 * 131 + 7) & 0xFF));
    EXPECT_EQ(UsualMastheadParts("text", {{"1", "a", "b", "c"}}).size(), 2u);
}

TEST(MastheadWriter, BareLineFeedsReplaceCRLFOnly) {
    EXPECT_EQ(WithBareLineFeeds("a\r\nb\rc\n\r\r\n"), "a\nb\rc\n\r\n");
}

} // namespace
