#include "documents/mime/SignedMessageMaker.h"

#include "crypto/CryptoSetup.h"
#include "crypto/pkcs7/SignatureErrors.h"
#include "documents/AllocationCount.h"
#include "documents/mime/NotASignedMessage.h"
#include "documents/mime/PieceFeeding.h"
#include "documents/mime/SignedMessages.h"
#include "foundation/encoders/LineFlattener.h"
#include "foundation/encoders/LineMaker.h"
#include "foundation/streams/StringReceiver.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace pki = testing_support::pki;
using testing_support::LineEnds;
using testing_support::MultipartSigned;
using testing_support::SignaturePart;

// A signed content part as a masthead carries it, in canonical form.
const std::string content = "Content-Type: text/plain\r\n\r\nsigned masthead\r\nsecond line";

class SignedMessageMakerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitializeCrypto(false); }

    void SetUp() override { policy.AddTrusted(signers.root.certificate.Get()); }

    // Reads the message in the pieces into the maker and runs the policy: the number of verified
    // signers, or the refusal. Checks that the content arrived whole, where the maker says.
    std::uint32_t Read(const std::string& message, const testing_support::Pieces& pieces) {
        std::string received;
        StringReceiver receiver(received);
        LineFlattener flattener;
        flattener.SetTargetKeepingLineEnds(receiver);
        MessageMaker reader(maker.SetTargets(flattener, verifier));
        testing_support::FeedLines(reader, pieces);
        EXPECT_EQ(received,
                  message.substr(maker.ContentStart(), maker.ContentEnd() - maker.ContentStart()));
        verifier.Authorize(policy);
        return verifier.CheckAuthorized();
    }
    std::uint32_t Read(const std::string& message) { return Read(message, {message}); }

    std::string SignedPart(const pki::Identity& who, const std::string& encoding = "base64") {
        return SignaturePart(signers.Sign(content, who).Der(), encoding);
    }

    testing_support::TestSigners signers;
    testing_support::AcceptingPolicy policy;
    PKCS7SignatureVerifier verifier;
    SignedMessageMaker maker;
};

// What a refusal was, its own type kept; null when the reading was accepted.
template <typename Read>
std::string RefusalOf(Read&& read) {
    try {
        read();
    } catch (const NotASignedMessage&) {
        return "not signed";
    } catch (const NoVerifiedSignature&) {
        return "no verified signature";
    } catch (const NoAuthorizedSignature&) {
        return "no authorized signature";
    }
    return "accepted";
}

TEST_F(SignedMessageMakerTest, AcceptsWhatOpenSSLSignsWithLFAndWithCRLFLineEnds) {
    const std::string signedByOpenSSL = testing_support::SignWithOpenSSL(
        "Content-Type: text/plain\n\nsigned masthead\nsecond line\n", signers.signer,
        signers.registrar, {"-md", "sha256"});
    for (const std::string& message : {signedByOpenSSL, WithLineEnds(signedByOpenSSL, LineEnds::LF),
                                       WithLineEnds(signedByOpenSSL, LineEnds::CRLF)}) {
        for (std::size_t cut = 0; cut <= message.size(); cut += 97)
            EXPECT_EQ(Read(message, {message.substr(0, cut), message.substr(cut)}), 1u)
                << testing::PrintToString(message) << " cut at " << cut;
    }
    const std::string message = WithLineEnds(signedByOpenSSL, LineEnds::LF);
    EXPECT_EQ(Read(message, testing_support::EveryCut(message).back()), 1u);
}

TEST_F(SignedMessageMakerTest, RefusesWhatDoesNotMatchItsSignature) {
    const std::string signedByOpenSSL = testing_support::SignWithOpenSSL(
        "Content-Type: text/plain\n\nsigned masthead\n", signers.signer, signers.registrar);
    const std::string tampered = [&] {
        std::string copy = signedByOpenSSL;
        copy.replace(copy.find("signed masthead"), 6, "forged");
        return copy;
    }();
    EXPECT_EQ(RefusalOf([&] { Read(tampered); }), "no authorized signature");
    // Signed in binary mode, the LF line ends themselves were digested, not their canonical form.
    const std::string binaryMode =
        testing_support::SignWithOpenSSL("Content-Type: text/plain\n\nsigned masthead\n",
                                         signers.signer, signers.registrar, {"-binary"});
    EXPECT_EQ(RefusalOf([&] { Read(binaryMode); }), "no authorized signature");
}

TEST_F(SignedMessageMakerTest, ReadsEachSignatureEncoding) {
    const struct {
        std::string encoding;
        std::string outcome;
    } cases[] = {
        {"base64", "accepted"},
        // Blanks after the value do not change the encoding.
        {"base64 ", "accepted"},
        {"base64\t ", "accepted"},
        {"quoted-printable", "accepted"},
        // A raw signature keeps its bytes: its DER holds CR (and often LF) bytes of its own.
        {"binary", "accepted"},
        {"8bit", "accepted"},
        {"", "accepted"},
        // Encoding names are compared as written: "Base64" is taken as raw bytes, which are no
        // signature.
        {"Base64", "no verified signature"},
        {" base64", "accepted"},
    };
    for (const auto& c : cases) {
        const std::string signature = signers.Sign(content, signers.signer).Der();
        ASSERT_NE(signature.find('\r'), std::string::npos);
        const std::string message =
            MultipartSigned(content, {SignaturePart(signature, c.encoding)});
        EXPECT_EQ(RefusalOf([&] { Read(message); }), c.outcome) << c.encoding;
    }
}

TEST_F(SignedMessageMakerTest, CountsEverySignaturePartAndIgnoresOtherTypes) {
    const std::string base64Signature = SignedPart(signers.signer);
    const std::string message = MultipartSigned(
        content,
        {base64Signature, SignedPart(signers.other, "quoted-printable"),
         SignaturePart(signers.Sign(content, signers.signer).Der(), "base64",
                       "application/x-pkcs7-signature"),
         SignaturePart(signers.Sign(content, signers.other).Der(), "base64", "text/plain")});
    EXPECT_EQ(Read(message), 3u);
    const std::string onlyText = MultipartSigned(
        content,
        {SignaturePart(signers.Sign(content, signers.signer).Der(), "base64", "text/plain")});
    EXPECT_EQ(RefusalOf([&] { Read(onlyText); }), "no verified signature");
}

TEST_F(SignedMessageMakerTest, RefusesSignaturesItCannotUse) {
    const std::string message = MultipartSigned(content, {SignedPart(signers.signer)}, "sha-256");
    const struct {
        std::string name;
        std::string message;
        std::string outcome;
    } cases[] = {
        {"accepted as made", message, "accepted"},
        // micalg lists the digests computed: a signature of another digest finds none.
        {"digest not in micalg", MultipartSigned(content, {SignedPart(signers.signer)}, "sha1"),
         "no verified signature"},
        {"no micalg", MultipartSigned(content, {SignedPart(signers.signer)}, ""),
         "no verified signature"},
        // A digest the digest policy does not allow.
        {"digest not allowed",
         MultipartSigned(content,
                         {SignaturePart(signers.Sign(content, signers.signer, "sha512").Der())},
                         "sha-512"),
         "no authorized signature"},
        {"not detached",
         MultipartSigned(
             content,
             {SignaturePart(signers.Sign(content, signers.signer, "sha256", false).Der())}),
         "no verified signature"},
        {"no DER", MultipartSigned(content, {SignaturePart("not a signature")}),
         "no verified signature"},
        {"no signature part", MultipartSigned(content, {}), "no verified signature"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalOf([&] { Read(c.message); }), c.outcome) << c.name;
}

TEST_F(SignedMessageMakerTest, RefusesAMessageThatIsNotMultipartSignedBeforeReadingItsContent) {
    const std::string signature = SignedPart(signers.signer);
    const std::string messages[] = {
        testing_support::MultipartSignedWithHeader(
            "Content-Type: multipart/mixed; boundary=\"----=_signed_7C2F\"", content, {signature}),
        testing_support::MultipartSignedWithHeader("X-Type: multipart/signed", content,
                                                   {signature}),
    };
    for (const std::string& message : messages) {
        std::string received = "untouched";
        StringReceiver receiver(received);
        LineFlattener flattener;
        flattener.SetTargetKeepingLineEnds(receiver);
        MessageMaker reader(maker.SetTargets(flattener, verifier));
        EXPECT_THROW(testing_support::FeedLines(reader, {message}), NotASignedMessage);
        EXPECT_EQ(received, "untouched");
    }
}

TEST_F(SignedMessageMakerTest, KeepsNothingOfOneMessageForTheNext) {
    const std::string good = MultipartSigned(content, {SignedPart(signers.signer)});
    std::string forged = good;
    forged.replace(forged.find("signed masthead"), 6, "forged");
    EXPECT_EQ(Read(good), 1u);
    EXPECT_EQ(RefusalOf([&] { Read(forged); }), "no authorized signature");
    EXPECT_EQ(Read(good), 1u);
    EXPECT_EQ(RefusalOf([&] { Read(MultipartSigned(content, {})); }), "no verified signature");
}

// Counts the bytes of the content it is given.
class ContentCounter : public LineReceiver {
public:
    void LineText(TextRange text) override { bytes += text.Length(); }
    void LineEnd(StreamOffsets lineEnd, TextRange) override {
        bytes += lineEnd.end - lineEnd.begin;
    }
    std::uint64_t bytes = 0;
};

TEST_F(SignedMessageMakerTest, StreamsFiftyMegabytesOfContentWithoutAllocating) {
    constexpr std::size_t lineCount = 50 * 1024;
    const std::string line = std::string(1022, 'x') + "\r\n";
    std::string signedContent = "Content-Type: application/octet-stream\r\n\r\n";
    signedContent.reserve(signedContent.size() + lineCount * line.size());
    for (std::size_t i = 0; i < lineCount; ++i)
        signedContent += line;
    signedContent.resize(signedContent.size() - 2); // the line break is the delimiter's
    const std::string message = MultipartSigned(
        signedContent, {SignaturePart(signers.Sign(signedContent, signers.signer).Der())});
    const std::size_t contentStart = message.find(signedContent);
    const std::size_t contentEnd = contentStart + signedContent.size();

    ContentCounter counter;
    MessageMaker reader(maker.SetTargets(counter, verifier));
    LineMaker lines(reader);
    lines.Start();
    lines.Receive(TextRange(message.data(), message.data() + contentStart));
    {
        const testing_support::AllocationCount allocations;
        constexpr std::size_t chunk = 64 * 1024;
        for (std::size_t at = contentStart; at < contentEnd; at += chunk)
            lines.Receive(
                TextRange(message.data() + at, message.data() + std::min(at + chunk, contentEnd)));
        EXPECT_EQ(allocations.Allocations(), 0u);
    }
    lines.Receive(TextRange(message.data() + contentEnd, message.data() + message.size()));
    lines.End();
    EXPECT_EQ(counter.bytes, signedContent.size());
    verifier.Authorize(policy);
    EXPECT_EQ(verifier.CheckAuthorized(), 1u);
}

} // namespace
