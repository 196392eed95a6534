#include "documents/mime/SendAsMessage.h"

#include "documents/mime/RecordingMessageReceiver.h"
#include "foundation/streams/ConstDataReader.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// A message whose body runs over several 4096-byte chunks.
std::string LongMessage() {
    std::string message = "Content-Type: text/plain\r\n\r\n";
    for (int line = 0; line < 500; ++line)
        message += std::string(20, static_cast<char>('a' + line % 26)) + "\r\n";
    return message;
}

MessageEvents ExpectedEvents(const std::string& message) {
    MessageEvents events = {"start@0", "header@0:content-type", "v(",      "v:text/plain",
                            "v)",      "fieldend@24",           "body@28", "bs@28"};
    std::uint64_t offset = 28;
    for (int line = 0; line < 500; ++line) {
        events.push_back("T:" + std::string(20, static_cast<char>('a' + line % 26)));
        events.push_back("L:" + std::to_string(offset + 20) + "-" + std::to_string(offset + 22));
        offset += 22;
    }
    events.push_back("be@" + std::to_string(message.size()));
    events.push_back("end@" + std::to_string(message.size()));
    return events;
}

TEST(SendAsMessage, ReadsAllOfAReader) {
    const std::string message = LongMessage();
    ConstDataReader reader(message);
    RecordingMessageReceiver receiver;
    SendAsMessage(reader, receiver);
    EXPECT_EQ(JoinPieces(receiver.events), ExpectedEvents(message));
}

TEST(SendFileAsMessage, ReadsTheFileFromTheOffsetOn) {
    testing_support::TemporaryDirectory directory;
    const std::string path = directory / "message.txt";
    const std::string message = LongMessage();
    std::ofstream(path, std::ios::binary) << "skipped: yes\r\n" << message;

    RecordingMessageReceiver receiver;
    SendFileAsMessage(FileLocation(path), receiver, 14);
    EXPECT_EQ(JoinPieces(receiver.events), ExpectedEvents(message));

    RecordingMessageReceiver whole;
    SendFileAsMessage(FileLocation(path), whole);
    EXPECT_EQ(JoinPieces(whole.events).at(1), "header@0:skipped");
}

} // namespace
