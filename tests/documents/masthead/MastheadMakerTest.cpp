#include "documents/masthead/MastheadMaker.h"

#include "ValuePieces.h"
#include "documents/masthead/GuardReceiverBase.h"
#include "documents/masthead/MastheadErrors.h"
#include "documents/masthead/MastheadHeaderSetMaker.h"
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/MessageMaker.h"
#include "foundation/encoders/LineMaker.h"
#include "support/masthead/MastheadWriter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace masthead = testing_support::masthead;

// Every part as "[start-end]text", its lines joined with "|".
class RecordingParts : public LineReceiver {
public:
    std::vector<std::string> parts;

    void Start(std::uint64_t offset) override {
        parts.push_back("[" + std::to_string(offset) + "-");
    }
    void LineText(TextRange text) override { current_ += text.View(); }
    void LineEnd(StreamOffsets, TextRange) override { current_ += "|"; }
    void End(std::uint64_t offset) override {
        parts.back() += std::to_string(offset) + "]" + current_;
        current_.clear();
    }

private:
    std::string current_;
};

struct Reading {
    MastheadHeaderSet headers;
    RecordingParts parts;
};

// Reads `message` as a masthead message in pieces of `pieceSize` bytes (0: whole).
void ReadMessage(Reading& reading, const std::string& message, std::size_t pieceSize = 0) {
    GuardReceiverBase guard;
    MastheadHeaderSetMaker headers(guard);
    headers.Bind(reading.headers, 2);
    MastheadMaker maker;
    maker.SetReceivers(headers, reading.parts);
    MessageMaker messageMaker(maker);
    LineMaker lines(messageMaker);
    ReceiveInPiecesOf(lines, message, pieceSize);
}

masthead::MastheadSpec TwoPartMasthead(std::string gatherURL = "https://a:1") {
    masthead::MastheadSpec spec;
    spec.headers = {{masthead::kGatherURLHeader, gatherURL}, {masthead::kFipsHeader, "1"}};
    spec.parts = {{"text/plain", "", {}, "main"}, {"text/plain", "Operator-List", {}, "ops"}};
    return spec;
}

TEST(MastheadMaker, HeadersGoToTheHeaderSetAndPartsToThePartReceiver) {
    const std::string message = masthead::MastheadMessage(TwoPartMasthead());
    for (std::size_t piece : {0, 1, 7, 64}) {
        Reading reading;
        ReadMessage(reading, message, piece);
        EXPECT_EQ(reading.headers.gatherURL.Text().View(), "https://a:1");
        EXPECT_EQ(reading.headers.requireFipsCryptography, 1u);
        ASSERT_EQ(reading.parts.parts.size(), 2u) << piece;
        const std::size_t mainStart = message.find("--zel-masthead-related\r\n") + 24;
        const std::size_t mainEnd = message.find("main") + 4;
        EXPECT_EQ(reading.parts.parts[0], "[" + std::to_string(mainStart) + "-" +
                                              std::to_string(mainEnd) +
                                              "]Content-Type: text/plain||main");
        const std::size_t opsEnd = message.find("ops") + 3;
        EXPECT_EQ(reading.parts.parts[1].substr(reading.parts.parts[1].find('-')),
                  "-" + std::to_string(opsEnd) +
                      "]Content-Type: text/plain|Content-ID: Operator-List||ops");
    }
}

TEST(MastheadMaker, OnlyTheMastheadTypeIsAMasthead) {
    struct Case {
        std::string contentType;
        std::string mastheadType;
        bool accepted;
    } cases[] = {
        {"multipart/related", masthead::kMastheadType, true},
        {"Multipart/Related", "APPLICATION/X-PRAVEL-SITE-MASTHEAD", true},
        {"multipart/related", "", false},
        {"multipart/related", "application/x-pravel-site-mastheads", false},
        {"multipart/mixed", masthead::kMastheadType, false},
        {"text/plain", masthead::kMastheadType, false},
    };
    for (const auto& c : cases) {
        masthead::MastheadSpec spec = TwoPartMasthead();
        spec.contentType = c.contentType;
        spec.mastheadType = c.mastheadType;
        Reading reading;
        if (c.accepted)
            EXPECT_NO_THROW(ReadMessage(reading, masthead::MastheadMessage(spec)))
                << c.mastheadType;
        else
            EXPECT_THROW(ReadMessage(reading, masthead::MastheadMessage(spec)), NotAMasthead)
                << c.contentType << "; " << c.mastheadType;
    }
    Reading reading;
    EXPECT_THROW(ReadMessage(reading, "Subject: no content type\r\n\r\nbody\r\n"), NotAMasthead);
    EXPECT_THROW(ReadMessage(reading, "Content-Type: multipart/related; type=\"" +
                                          std::string(masthead::kMastheadType) +
                                          "\"; boundary=@\r\n\r\n"),
                 InvalidMIMEData);
}

// A masthead inside `layers` signed messages, each with a signature part and an epilogue after
// the content, so every layer goes on reading after the one inside it has ended.
std::string SignedLayers(std::string message, int layers) {
    for (int layer = 1; layer <= layers; ++layer) {
        masthead::SignedMessageSpec spec;
        spec.boundary = "layer-" + std::to_string(layer);
        message = masthead::SignedMessage(message, {{"not a signature"}}, spec) + "epilogue\r\n";
    }
    return message;
}

TEST(MastheadMaker, SignedLayersAreUnwrappedAndTheInnermostHeadersKept) {
    masthead::MastheadSpec inner = TwoPartMasthead("https://inner:1");
    const std::string innerMessage = masthead::MastheadMessage(inner);
    for (int layers = 1; layers <= 3; ++layers) {
        // Each layer's own header fields are forgotten when its content starts.
        std::string message = SignedLayers(innerMessage, layers);
        message.insert(0, "X-Pravel-Site-Gather-URL: https://outer:1\r\n");
        for (std::size_t piece : {0, 3}) {
            Reading reading;
            ReadMessage(reading, message, piece);
            EXPECT_EQ(reading.headers.gatherURL.Text().View(), "https://inner:1") << layers;
            EXPECT_EQ(reading.headers.requireFipsCryptography, 1u);
            ASSERT_EQ(reading.parts.parts.size(), 2u) << layers;
            const std::size_t base = message.find(innerMessage);
            const std::size_t mainEnd = base + innerMessage.find("main") + 4;
            EXPECT_NE(reading.parts.parts[0].find("-" + std::to_string(mainEnd) + "]"),
                      std::string::npos)
                << reading.parts.parts[0];
        }
    }
}

TEST(MastheadMaker, OneMakerReadsMessageAfterMessage) {
    // A nested message must not leave its state behind for the next one.
    GuardReceiverBase guard;
    MastheadHeaderSet headers;
    MastheadHeaderSetMaker headerMaker(guard);
    headerMaker.Bind(headers, 2);
    RecordingParts parts;
    MastheadMaker maker;
    maker.SetReceivers(headerMaker, parts);
    MessageMaker messageMaker(maker);
    LineMaker lines(messageMaker);
    const std::string plain = masthead::MastheadMessage(TwoPartMasthead("https://plain:1"));
    for (const std::string& message :
         {SignedLayers(masthead::MastheadMessage(TwoPartMasthead()), 2), plain,
          SignedLayers(plain, 1)}) {
        parts.parts.clear();
        DataReceiver::ReceiveAll(lines, message);
        EXPECT_EQ(parts.parts.size(), 2u);
    }
    EXPECT_EQ(headers.gatherURL.Text().View(), "https://plain:1");
    // A message that is not one: refused, and the next one is read as usual.
    EXPECT_THROW(DataReceiver::ReceiveAll(lines, TextRange("Content-Type: text/plain\r\n\r\nx")),
                 NotAMasthead);
    parts.parts.clear();
    maker.SetReceivers(headerMaker, parts);
    DataReceiver::ReceiveAll(lines, plain);
    EXPECT_EQ(parts.parts.size(), 2u);
}

TEST(MastheadMaker, SignedLayersBeyondAnyMastheadAreRefused) {
    const std::string message = masthead::MastheadMessage(TwoPartMasthead());
    Reading reading;
    EXPECT_NO_THROW(ReadMessage(reading, SignedLayers(message, 7)));
    EXPECT_THROW(ReadMessage(reading, SignedLayers(message, 8)), NotAMasthead);
    // However deep a hostile file nests, the reading ends with an error, not the stack.
    std::string deep;
    for (int layer = 0; layer < 20000; ++layer) {
        const std::string boundary = "b" + std::to_string(layer);
        deep += "Content-Type: multipart/signed; boundary=" + boundary + "\r\n\r\n--" + boundary +
                "\r\n";
    }
    EXPECT_THROW(ReadMessage(reading, deep + message), NotAMasthead);
}

} // namespace
