#include "documents/mime/ContentTypeReceiver.h"

#include "crypto/digests/HashAlgorithmNames.h"
#include "documents/mime/ContentTypeRegistry.h"
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/PieceFeeding.h"
#include "documents/mime/StructuredFieldMaker.h"
#include "foundation/streams/DataStreamErrors.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using testing_support::EveryCut;
using testing_support::Feed;

struct ParsedType {
    std::int32_t identifier = 0;
    std::string boundary;
    std::string type;
    std::string charset;
    std::string protocol;
    std::set<int> micalg;
    bool operator==(const ParsedType&) const = default;
};

void PrintTo(const ParsedType& c, std::ostream* out) {
    *out << std::hex << c.identifier << std::dec << " boundary " << c.boundary << " type " << c.type
         << " charset " << c.charset << " protocol " << c.protocol << " micalg "
         << testing::PrintToString(c.micalg);
}

ParsedType Read(ContentTypeReceiver& receiver) {
    return {receiver.Identifier(),
            std::string(receiver.Boundary().View()),
            std::string(receiver.Type().View()),
            std::string(receiver.Charset().View()),
            std::string(receiver.Protocol().View()),
            receiver.Micalg()};
}

ParsedType Parse(const testing_support::Pieces& pieces) {
    ContentTypeReceiver receiver;
    StructuredFieldMaker maker(receiver);
    Feed(maker, pieces);
    return Read(receiver);
}

struct ContentTypeCase {
    std::string value;
    ParsedType expected;
};

const ContentTypeCase contentTypeCases[] = {
    {"Multipart/Signed; protocol=\"application/pkcs7-signature\"; micalg=sha1; "
     "boundary=\"b1\"",
     {0x500B, "b1", "", "", "application/pkcs7-signature", {SHA1NID}}},
    {"text/plain", {0x0000}},
    {"TEXT/PLAIN", {0x0000}},
    {"text/x-unlisted", {0x0007}},
    {"x-unlisted/plain", {0x7000}},
    {"video/x-mpeg", {0x3000}},
    {"video/mpeg", {0x3000}},
    {"application/pkcs7-signature", {0x4018}},
    {"application/x-pkcs7-signature", {0x4018}},
    {"multipart/related; type=\"multipart/Digest\"", {0x5009, "", "multipart/Digest"}},
    {"message/rfc822", {0x6000}},
    {"image/x-bmp", {0x1006}},
    // The first and last names of a table, and a type alone, which keeps the default identifier.
    {"application/activemessage", {0x4009}},
    {"application/zip", {0x4011}},
    {"multipart/x-directory2", {0x500D}},
    {"multipart", {0x0000}},
    {"", {0x0000}},
    // Quoted values keep their semicolons, blanks and escaped bytes.
    {"multipart/mixed; boundary=\"a; b \\\"c\\\\\"", {0x5000, "a; b \"c\\"}},
    {"multipart/mixed;boundary=Simple_Boundary-1", {0x5000, "Simple_Boundary-1"}},
    // Comments between tokens are dropped; charset is lower-cased, other values are not.
    {"text/plain (a comment; boundary=x) ; charset=US-ASCII (trailing)",
     {0x0000, "", "", "us-ascii"}},
    {"(lead)text(mid)/(mid)html", {0x0003}},
    {"text/plain; Boundary=AbC; PROTOCOL=XyZ", {0x0000, "AbC", "", "", "XyZ"}},
    {"text/plain; unknown=value; charset=\"UTF-8\"", {0x0000, "", "", "utf-8"}},
    {"multipart/signed; micalg=\"SHA-256, md5, unlisted\"", {0x500B, "", "", "", "", {4, 672}}},
    {"multipart/signed; micalg=\"\"", {0x500B}},
    // A later parameter of the same name replaces the earlier one.
    {"multipart/mixed; boundary=one; boundary=two", {0x5000, "two"}},
    {"multipart/mixed; boundary=\"" + std::string(100, 'x') + "\"", {0x5000, std::string(80, 'x')}},
    {"text/plain; charset=" + std::string(50, 'C'), {0x0000, "", "", std::string(40, 'c')}},
    {"multipart/related; type=" + std::string(81, 't'), {0x5009, "", std::string(80, 't')}},
    // A type over the token buffer is cut before it is looked up.
    {std::string(90, 'a') + "/plain", {0x7000}},
};

TEST(ContentTypeReceiver, ReadsTheIdentifierAndParametersWhateverThePieces) {
    for (const auto& c : contentTypeCases)
        for (const auto& pieces : EveryCut(c.value))
            EXPECT_EQ(Parse(pieces), c.expected) << testing::PrintToString(pieces);
}

TEST(ContentTypeReceiver, RefusesAFieldOutsideTheGrammar) {
    const std::string invalid[] = {
        // A subtype with a "." is refused at the next token or at the end.
        "application/vnd.ms-excel", "application/vnd.", "text/plain, text/html",
        "text/plain; a=b, c=d",     "text@plain",       "text/plain; charset=\x01",
    };
    for (const std::string& value : invalid) {
        ContentTypeReceiver receiver;
        StructuredFieldMaker maker(receiver);
        EXPECT_THROW(Feed(maker, {value}), InvalidMIMEData) << value;
    }
}

TEST(ContentTypeReceiver, RefusesAMicalgNameOverTwentyBytes) {
    ContentTypeReceiver receiver;
    StructuredFieldMaker maker(receiver);
    EXPECT_THROW(Feed(maker, {"multipart/signed; micalg=\"sha1," + std::string(21, 'x') + "\""}),
                 DataOverflow);
    EXPECT_NO_THROW(
        Feed(maker, {"multipart/signed; micalg=\"sha1," + std::string(20, 'x') + "\""}));
    EXPECT_EQ(receiver.Micalg(), std::set<int>{SHA1NID});
}

TEST(ContentTypeReceiver, ResetForgetsTheLastFieldAndSetsTheDefault) {
    ContentTypeReceiver receiver;
    StructuredFieldMaker maker(receiver);
    Feed(maker, {"multipart/signed; boundary=b; micalg=sha1; charset=x; type=t; protocol=p"});
    receiver.Reset(ContentType::MessageRFC822);
    EXPECT_EQ(Read(receiver), (ParsedType{ContentType::MessageRFC822}));
    EXPECT_EQ(receiver.TypeNumber(), ContentType::Message);
    // A field that names only its type leaves the default identifier.
    Feed(maker, {"Text"});
    EXPECT_EQ(receiver.Identifier(), ContentType::TextPlain);
    EXPECT_EQ(receiver.TypeNumber(), ContentType::Text);
}

} // namespace
