#include "documents/mime/MultipartSignedSplitter.h"

#include "crypto/digests/HashAlgorithmNames.h"
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/MessageMaker.h"
#include "documents/mime/NotASignedMessage.h"
#include "documents/mime/PartCollector.h"
#include "documents/mime/PieceFeeding.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string message = "Content-Type: multipart/signed; micalg=\"sha-256,sha1\"; "
                            "boundary=b\r\n\r\npre\r\n--b\r\nA: 1\r\n\r\ncontent\r\n--b\r\n"
                            "sig 1\r\n--b\r\nsig 2\r\n--b--\r\nepilogue";

// Records the parts it is asked for, each into its own collector.
class RecordingSignedReceiver : public MultipartSignedReceiver {
public:
    explicit RecordingSignedReceiver(const std::string& text) : content(text), signatures(text) {}

    void Start() override { events.push_back("start"); }
    LineReceiver& ContentPart(std::set<int> micalg) override {
        events.push_back("content");
        namedDigests = std::move(micalg);
        return content;
    }
    LineReceiver& SignaturePart() override {
        events.push_back("signature");
        return signatures;
    }
    void End() override { events.push_back("end"); }

    std::vector<std::string> events;
    std::set<int> namedDigests;
    PartCollector content;
    PartCollector signatures;
};

TEST(MultipartSignedSplitter, HandsOnTheContentAndEachSignatureWhateverThePieces) {
    for (const auto& pieces : testing_support::EveryCut(message)) {
        RecordingSignedReceiver receiver(message);
        MultipartSignedSplitter splitter;
        splitter.SetTarget(receiver);
        MessageMaker reader(splitter);
        testing_support::FeedLines(reader, pieces);
        EXPECT_EQ(receiver.events,
                  (std::vector<std::string>{"start", "content", "signature", "signature", "end"}));
        EXPECT_EQ(receiver.namedDigests, (std::set<int>{SHA1NID, SHA256NID}));
        EXPECT_EQ(receiver.content.parts, std::vector<std::string>{"A: 1\r\n\r\ncontent"});
        EXPECT_EQ(receiver.signatures.parts, (std::vector<std::string>{"sig 1", "sig 2"}));
    }
}

TEST(MultipartSignedSplitter, TheIgnorerKeepsOnlyTheContent) {
    PartCollector content(message);
    MultipartSignedSignatureIgnorer ignorer;
    ignorer.SetTarget(content);
    MultipartSignedSplitter splitter;
    splitter.SetTarget(ignorer);
    MessageMaker reader(splitter);
    testing_support::FeedLines(reader, {message});
    EXPECT_EQ(content.parts, std::vector<std::string>{"A: 1\r\n\r\ncontent"});
}

// Reads a message with the head and one part; the receiver's events.
std::vector<std::string> ReadWithHead(const std::string& head) {
    const std::string text = head + "\r\n\r\n--b\r\nA: 1\r\n--b--\r\n";
    RecordingSignedReceiver receiver(text);
    MultipartSignedSplitter splitter;
    splitter.SetTarget(receiver);
    MessageMaker reader(splitter);
    testing_support::FeedLines(reader, {text});
    return receiver.events;
}

TEST(MultipartSignedSplitter, RefusesAMessageThatIsNotMultipartSigned) {
    EXPECT_THROW(ReadWithHead("Content-Type: multipart/mixed; boundary=b"), NotASignedMessage);
    EXPECT_THROW(ReadWithHead("Subject: no type"), NotASignedMessage);
    EXPECT_THROW(ReadWithHead("Content-Type: multipart/signed; boundary=\"\""), InvalidMIMEData);
    EXPECT_EQ(ReadWithHead("Content-Type: multipart/signed; boundary=b"),
              (std::vector<std::string>{"start", "content", "end"}));
}

} // namespace
