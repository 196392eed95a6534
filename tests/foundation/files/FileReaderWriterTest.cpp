#include "foundation/FileTestSupport.h"
#include "foundation/RecordingReceivers.h"
#include "foundation/files/FileDataSink.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileReader.h"
#include "foundation/files/FileWriter.h"
#include "foundation/streams/DataStreamErrors.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <typeindex>

namespace {

using WindowsPlatform::FileReadingPath;
using WindowsPlatform::FileWritingPath;

class FileReaderWriter : public testing::Test {
protected:
    void TearDown() override { win32::ClearInjectedFailures(); }
    testing_support::TemporaryDirectory dir;
    std::string file = dir / "file.bin";
};

TEST_F(FileReaderWriter, WriterWritesAtItsPositionAndAdvances) {
    FileWritingPath path{FileLocation(file)};
    FileWriter writer(path, 0);
    writer.Write("hello world");
    writer.Set(path, 6);
    writer.Write("WORLD");
    writer.Write("");
    writer.Write("!");
    EXPECT_EQ(writer.Position(), 12u);
    path.Close();
    EXPECT_EQ(file_test::ReadFile(file), "hello WORLD!");
}

TEST_F(FileReaderWriter, WriteFailuresGoThroughTheWritingTable) {
    FileWritingPath path{FileLocation(file)};
    FileWriter writer(path, 0);
    struct Case {
        std::uint32_t code;
        std::type_index errorClass;
    } cases[] = {
        {win32::ERROR_DISK_FULL, typeid(DiskFullError)},
        {win32::ERROR_SHARING_VIOLATION, typeid(FilePermissionError)},
        {win32::ERROR_HANDLE_EOF, typeid(EndOfFileError)},
        {win32::ERROR_ACCESS_DENIED, typeid(FileIOError)},
    };
    for (const auto& c : cases) {
        win32::FailNextCall("WriteFile", c.code);
        try {
            writer.Write("x");
            ADD_FAILURE() << "no error for " << c.code;
        } catch (const FileIOError& error) {
            EXPECT_EQ(std::type_index(typeid(error)), c.errorClass) << c.code;
            EXPECT_EQ(error.FirstLocation().View(), file);
        }
    }
    EXPECT_EQ(writer.Position(), 0u);
}

TEST_F(FileReaderWriter, ReaderReadsFromItsPositionUpToTheSizeAtConstruction) {
    file_test::WriteFile(file, "0123456789");
    FileReadingPath path{FileLocation(file)};
    FileReader reader(path, 4);
    EXPECT_EQ(reader.Size(), 10u);
    char buffer[4];
    reader.Read(buffer);
    EXPECT_EQ(std::string(buffer, 4), "4567");
    ByteWindow window(buffer, buffer + 4);
    reader.ReadSome(window);
    EXPECT_EQ(window.Done().View(), "89");
    EXPECT_TRUE(reader.AtEnd());
    reader.Rewind();
    EXPECT_FALSE(reader.AtEnd());
    reader.Read(buffer);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    FileReader tail(path, 8);
    EXPECT_THROW(tail.Read(buffer), NoMoreData);
}

TEST_F(FileReaderWriter, ReadFailuresGoThroughTheReadingTable) {
    file_test::WriteFile(file, "abc");
    FileReadingPath path{FileLocation(file)};
    FileReader reader(path, 0);
    char buffer[3];
    win32::FailNextCall("ReadFile", win32::ERROR_HANDLE_EOF);
    EXPECT_THROW(reader.Read(buffer), EndOfFileError);
    win32::FailNextCall("ReadFile", win32::ERROR_SHARING_VIOLATION);
    EXPECT_THROW(reader.Read(buffer), FilePermissionError);
    win32::FailNextCall("ReadFile", win32::ERROR_SEEK);
    EXPECT_THROW(reader.Read(buffer), FileSeekError);
}

TEST_F(FileReaderWriter, AShrunkenFileEndsTheReaderInsteadOfSpinning) {
    file_test::WriteFile(file, std::string(10000, 'x'));
    FileReadingPath path{FileLocation(file), true};
    FileReader reader(path, 0);
    std::filesystem::resize_file(file, 100);
    RecordingDataReceiver receiver;
    DataReader::SendTo(reader, receiver);
    EXPECT_EQ(receiver.received.size(), 100u);
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(FileReaderWriter, DataSinkWritesFromItsStartAndFlushesAtTheEnd) {
    file_test::WriteFile(file, "0123456789");
    FileWritingPath path(FileLocation(file), FileWritingPath::Append{});
    FileDataSink sink;
    sink.SetTarget(path, 3);
    DataReceiver::ReceiveAll(sink, "abc");
    DataReceiver::ReceiveAll(sink, "XY"); // a restart writes from the start position again
    EXPECT_EQ(file_test::ReadFile(file), "012XYc6789");
    win32::FailNextCall("FlushFileBuffers", win32::ERROR_FILE_EXISTS);
    sink.Start();
    EXPECT_THROW(sink.End(), FileFoundError);
}

} // namespace
