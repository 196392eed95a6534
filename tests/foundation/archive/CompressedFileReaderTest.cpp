#include "foundation/archive/CompressedFileReader.h"

#include "foundation/archive/CompressionErrors.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/streams/StringReceiver.h"
#include "support/ArchiveWriter.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using testing_support::ArchiveEnvelope;
using testing_support::ArchiveWriter;

// The signature, a header word, and `content` as one zlib stream.
std::string CompressedFile(const std::string& content, std::uint32_t headerWord = 0) {
    return testing_support::BuildArchive(
        ArchiveEnvelope::Compressed, [&](ArchiveWriter& w) { w.Raw(content); }, headerWord);
}

std::string Mixed(std::size_t count) {
    std::mt19937 generator(11);
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i % 3 ? 'a' + i % 7 : generator());
    return bytes;
}

// Everything the reader delivers, through windows of `window` bytes.
std::string ReadAll(CompressedFileReader& reader, std::size_t window) {
    std::string out;
    std::vector<char> buffer(window);
    while (reader.HasMore()) {
        ByteWindow w(buffer.data(), buffer.data() + buffer.size());
        reader.ReadSome(w);
        out.append(w.origin, w.position);
    }
    return out;
}

TEST(CompressedFileReader, DeliversTheInflatedBytesThroughAnyWindow) {
    const std::string content = Mixed(300000);
    const std::string file = CompressedFile(content, 0xFFFFFFFF);
    for (std::size_t window : {1u, 7u, 1024u, 1025u, 4096u, 70000u, 400000u}) {
        ConstDataReader source{TextRange(file)};
        CompressedFileReader reader;
        reader.Open(source);
        EXPECT_EQ(ReadAll(reader, window), content) << window;
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(reader.ProducedCount(), 12 + content.size());
    }
}

TEST(CompressedFileReader, EmptyStreamIsAtItsEndAtOnce) {
    const std::string file = CompressedFile("");
    ConstDataReader source{TextRange(file)};
    CompressedFileReader reader;
    reader.Open(source);
    EXPECT_TRUE(reader.AtEnd());
    char byte;
    EXPECT_THROW(reader.Read(std::span<char>(&byte, 1)), NoMoreData);
}

TEST(CompressedFileReader, ChecksTheSignature) {
    std::string file = CompressedFile("abc");
    file[7] = '\x01';
    ConstDataReader wrong{TextRange(file)};
    CompressedFileReader reader;
    EXPECT_THROW(reader.Open(wrong), FileStartingBytesNotRecognized);

    const std::string shortHeader("##SC001\0\0\0", 10);
    ConstDataReader cut{TextRange(shortHeader)};
    CompressedFileReader another;
    EXPECT_THROW(another.Open(cut), NoMoreData);
}

TEST(CompressedFileReader, ByteLimitOneEitherSide) {
    const std::string content = Mixed(50000);
    const std::string file = CompressedFile(content);
    const struct {
        std::uint64_t limit;
        bool passes;
    } cases[] = {{12 + content.size(), true}, {12 + content.size() - 1, false}, {0, true}};
    for (const auto& c : cases) {
        ConstDataReader source{TextRange(file)};
        CompressedFileReader reader;
        reader.SetByteLimit(c.limit);
        reader.Open(source);
        if (c.passes)
            EXPECT_EQ(ReadAll(reader, 4096), content) << c.limit;
        else
            EXPECT_THROW(ReadAll(reader, 4096), UntrustedByteLimitExceeded) << c.limit;
    }
}

TEST(CompressedFileReader, CutOrCorruptStreamsFailOnceTheSourceIsUsedUp) {
    const std::string content = Mixed(100000);
    const std::string file = CompressedFile(content);
    for (std::size_t keep : {std::size_t{13}, std::size_t{14}, file.size() / 2, file.size() - 1}) {
        const std::string cut = file.substr(0, keep);
        ConstDataReader source{TextRange(cut)};
        CompressedFileReader reader;
        EXPECT_THROW(
            {
                reader.Open(source);
                ReadAll(reader, 4096);
            },
            ZlibError)
            << keep;
    }
    std::string corrupt = file;
    for (std::size_t i = file.size() / 2; i < file.size() / 2 + 16; ++i)
        corrupt[i] = static_cast<char>(~corrupt[i]);
    ConstDataReader source{TextRange(corrupt)};
    CompressedFileReader reader;
    EXPECT_THROW(
        {
            reader.Open(source);
            ReadAll(reader, 4096);
        },
        ZlibError);
}

TEST(CompressedFileReader, BytesAfterTheStreamAreNotInflated) {
    const std::string file = CompressedFile("payload") + "trailing garbage";
    ConstDataReader source{TextRange(file)};
    CompressedFileReader reader;
    reader.Open(source);
    EXPECT_EQ(ReadAll(reader, 3), "payload");
    EXPECT_EQ(reader.ProducedCount(), 12u + 7u);
}

TEST(CompressedFileReader, RewindStartsOver) {
    const std::string content = Mixed(5000);
    const std::string file = CompressedFile(content);
    ConstDataReader source{TextRange(file)};
    CompressedFileReader reader;
    reader.Open(source);
    std::string head(100, '\0');
    reader.Read(std::span<char>(head.data(), head.size()));
    reader.Rewind();
    EXPECT_EQ(ReadAll(reader, 512), content);
}

} // namespace
