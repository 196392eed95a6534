#include "documents/masthead/MastheadPartLocator.h"

#include "ValuePieces.h"
#include "documents/masthead/MastheadErrors.h"
#include "documents/mime/MessageMaker.h"
#include "documents/mime/MultipartSplitter.h"
#include "foundation/encoders/LineMaker.h"
#include "support/masthead/MastheadWriter.h"

#include <gtest/gtest.h>
#include <string>

namespace {

namespace masthead = testing_support::masthead;
using Part = masthead::MastheadPart;

struct Located {
    MastheadPartLocations locations;
    std::string operatorList;
    std::string mainText;
};

// Reads the parts of the masthead message, as the masthead maker hands them over, in pieces of
// `pieceSize` bytes (0: whole).
Located Locate(const std::string& message, std::size_t pieceSize = 0) {
    Located located;
    MastheadPartLocator locator;
    locator.Bind(located.locations, {&located.operatorList, &located.mainText});
    MessageMaker parts(locator);
    MultipartSplitter splitter;
    splitter.SetUp("zel-masthead-related", parts);
    LineMaker lines(splitter);
    ReceiveInPiecesOf(lines, message, pieceSize);
    return located;
}

std::string Message(std::vector<Part> parts) {
    masthead::MastheadSpec spec;
    spec.parts = std::move(parts);
    return masthead::MastheadMessage(spec);
}

// The bytes of the message at a location.
std::string At(const std::string& message, std::uint64_t location) {
    const auto start = MastheadPartLocations::Start(location);
    const auto end = MastheadPartLocations::End(location);
    EXPECT_LE(start, end);
    return message.substr(start, end - start);
}

TEST(MastheadPartLocator, PartsAreFoundByTypeAndContentId) {
    const std::string message = Message({{"text/plain; charset=utf-8", "", {}, "main\r\ntext"},
                                         {"text/plain", "operator-list", {}, "version=2\r\n"},
                                         {"TEXT/PLAIN", "Encryption-Certificate", {}, "PEM"},
                                         {"image/x-bmp", "", {}, "BMP"},
                                         {"application/octet-stream", "Operator-List", {}, "no"}});
    for (std::size_t piece : {0, 1, 5}) {
        const Located located = Locate(message, piece);
        EXPECT_EQ(At(message, located.locations.mainText), "main\r\ntext");
        EXPECT_EQ(At(message, located.locations.operatorList), "version=2\r\n");
        EXPECT_EQ(At(message, located.locations.encryptionCertificate), "PEM");
        EXPECT_EQ(At(message, located.locations.image), "BMP");
        EXPECT_EQ(located.mainText, "main\r\ntext");
        EXPECT_EQ(located.operatorList, "version=2\r\n");
    }
}

TEST(MastheadPartLocator, TextsKeepTheirBytesAsTheyCame) {
    const std::string message =
        "--zel-masthead-related\r\nContent-ID: x\r\n\r\na\nb\rc\r\n\n\r"
        "--zel-masthead-related\r\nContent-ID: Operator-List\n\nversion=2\n:seq=1:\n"
        "--zel-masthead-related--";
    const Located located = Locate(message, 3);
    // LF CR is one line break, the one before the delimiter.
    EXPECT_EQ(located.mainText, "a\nb\rc\r\n");
    EXPECT_EQ(At(message, located.locations.mainText), located.mainText);
    EXPECT_EQ(located.operatorList, "version=2\n:seq=1:");
}

TEST(MastheadPartLocator, ALaterPartOfAKindWinsAndOtherIdsAreTheMainText) {
    const std::string message = Message({{"text/plain", "Operator-List", {}, "first list"},
                                         {"text/plain", "<Operator-List>", {}, "bracketed"},
                                         {"text/plain", "OPERATOR-LIST", {}, "second list"},
                                         {"image/x-bmp", "", {}, "one"},
                                         {"image/gif", "", {}, "gif"},
                                         {"image/x-bmp", "", {}, "two"}});
    const Located located = Locate(message);
    EXPECT_EQ(located.operatorList, "second list");
    EXPECT_EQ(At(message, located.locations.operatorList), "second list");
    EXPECT_EQ(located.mainText, "bracketed");
    EXPECT_EQ(At(message, located.locations.image), "two");
    EXPECT_EQ(located.locations.encryptionCertificate, 0u);
}

TEST(MastheadPartLocator, ASignedPartIsLocatedByItsContentAlone) {
    // The signed part's own headers and its content's must not mix: the content's id decides,
    // and the signed part itself records nothing when it ends.
    const std::string inner = "Content-Type: text/plain\r\nContent-ID: Operator-List\r\n\r\nops";
    masthead::SignedMessageSpec layer;
    layer.boundary = "inner-layer";
    std::string signedPart = masthead::SignedMessage(inner, {{"sig"}}, layer);
    const std::string headers = signedPart.substr(0, signedPart.find("\r\n\r\n"));
    const std::string body = signedPart.substr(signedPart.find("\r\n\r\n") + 4);
    const std::string message = "--zel-masthead-related\r\nContent-Type: text/plain\r\n\r\nmain\r\n"
                                "--zel-masthead-related\r\n" +
                                headers + "\r\nContent-ID: Encryption-Certificate\r\n\r\n" + body +
                                "--zel-masthead-related--";
    const Located located = Locate(message, 2);
    EXPECT_EQ(At(message, located.locations.operatorList), "ops");
    EXPECT_EQ(located.operatorList, "ops");
    EXPECT_EQ(located.locations.encryptionCertificate, 0u);
    EXPECT_EQ(located.mainText, "main");
    EXPECT_EQ(At(message, located.locations.mainText), "main");
}

TEST(MastheadPartLocator, BindingForgetsTheLastFile) {
    Located located;
    located.locations.image = 5;
    located.mainText = "old";
    MastheadPartLocator locator;
    locator.Bind(located.locations, {nullptr, &located.mainText});
    EXPECT_EQ(located.locations.image, 0u);
    EXPECT_EQ(located.mainText, "");
}

TEST(MastheadPartLocator, PartsBeyondFourGigabytesAreRefused) {
    struct Case {
        std::uint64_t start;
        std::uint64_t end;
        bool refused;
    } cases[] = {{0xFFFFFF00, 0xFFFFFFFF, false},
                 {0xFFFFFF00, 0x100000000, true},
                 {0x100000000, 0x100000010, true}};
    for (const auto& c : cases) {
        Located located;
        MastheadPartLocator locator;
        locator.Bind(located.locations, {});
        MessageMaker part(locator);
        part.Start(c.start);
        part.LineEnd({c.start, c.start + 2}, "\r\n");
        auto end = [&] { part.End(c.end); };
        if (c.refused) {
            EXPECT_THROW(end(), RequiredValueWouldOverflow) << c.end;
        } else {
            end();
            EXPECT_EQ(located.locations.mainText, 0xFFFFFFFFull << 32 | (c.start + 2));
        }
    }
}

} // namespace
