#include "foundation/files/SendFile.h"

#include "foundation/FileTestSupport.h"
#include "foundation/RecordingReceivers.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileReadingLoop.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 23);
    return text;
}

class SendFile : public testing::Test {
protected:
    testing_support::TemporaryDirectory dir;
    std::string file = dir / "file.bin";
};

TEST_F(SendFile, EmptyFileStartsAndEndsWithoutReceiving) {
    file_test::WriteFile(file, "");
    RecordingDataReceiver receiver;
    SendFileTo(FileLocation(file), receiver);
    EXPECT_EQ(receiver.ownLog, (std::vector<std::string>{"S", "E"}));
}

TEST_F(SendFile, SectionsComeInChunksOfTheFixedBuffer) {
    std::string contents = Pattern(6000);
    file_test::WriteFile(file, contents);
    RecordingDataReceiver receiver;
    int calls = 0;
    CallableFunction countChunks([&] { ++calls; });
    SendFileSectionTo(FileLocation(file), receiver, 10, 5000, &countChunks);
    EXPECT_EQ(receiver.pieceSizes, (std::vector<std::size_t>{4096, 894}));
    EXPECT_EQ(receiver.received, contents.substr(10, 4990));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(receiver.ownLog.back(), "E");

    RecordingDataReceiver whole;
    SendFileTo(FileLocation(file), whole, 100);
    EXPECT_EQ(whole.pieceSizes, (std::vector<std::size_t>{4096, 1804}));
    EXPECT_EQ(whole.received, contents.substr(100));
}

TEST_F(SendFile, ACallersBufferSetsTheChunkSize) {
    std::string contents = Pattern(25000);
    file_test::WriteFile(file, contents);
    std::vector<char> buffer(10000);
    RecordingDataReceiver receiver;
    SendFileTo(FileLocation(file), receiver, 3, buffer);
    EXPECT_EQ(receiver.pieceSizes, (std::vector<std::size_t>{10000, 10000, 4997}));
    EXPECT_EQ(receiver.received, contents.substr(3));
    EXPECT_EQ(receiver.ownLog.front(), "S");
    EXPECT_EQ(receiver.ownLog.back(), "E");
}

TEST_F(SendFile, ASectionBeyondTheEndDeliversWhatThereIsThenFails) {
    std::string contents = Pattern(6000);
    file_test::WriteFile(file, contents);
    RecordingDataReceiver receiver;
    EXPECT_THROW(SendFileSectionTo(FileLocation(file), receiver, 0, 10000),
                 FileReadingLoopEndOfFileError);
    EXPECT_EQ(receiver.received, contents);
    EXPECT_NE(receiver.ownLog.back(), "E");
}

TEST_F(SendFile, AFileThatShrinksWhileReadEndsTheLoopWithAnError) {
    file_test::WriteFile(file, Pattern(10000));
    WindowsPlatform::FileReadingPath path(FileLocation(file), true);
    char buffer[4096];
    FileReadingLoop loop(buffer, path, 0);
    EXPECT_EQ(loop.Chunk().Length(), 4096u);
    std::filesystem::resize_file(file, 5000);
    loop.Next();
    EXPECT_EQ(loop.Chunk().Length(), 904u);
    EXPECT_THROW(loop.Next(), FileReadingLoopEndOfFileError);
}

TEST_F(SendFile, ReadsWholeFilesIntoAString) {
    std::string contents = Pattern(200000);
    file_test::WriteFile(file, contents);
    EXPECT_EQ(ReadFileToStdString(FileLocation(file)), contents);
    file_test::WriteFile(file, "");
    EXPECT_EQ(ReadFileToStdString(FileLocation(file)), "");
    EXPECT_THROW(ReadFileToStdString(FileLocation(dir / "absent")), FileNotFoundError);
    RecordingDataReceiver receiver;
    EXPECT_THROW(SendFileTo(FileLocation(dir / "absent/x"), receiver), DirectoryNotFoundError);
}

} // namespace
