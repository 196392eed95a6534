#include "foundation/archive/ZlibFilter.h"

#include "foundation/archive/CompressionErrors.h"
#include "foundation/streams/DataFilterer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

std::string RandomBytes(std::size_t count, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

std::string Through(std::int32_t kind, const std::string& bytes) {
    ZlibFilter filter(kind);
    return FilterToString(TextRange(bytes), filter);
}

std::string ZlibUncompress(const std::string& compressed, std::size_t size) {
    std::string out(size, '\0');
    uLongf length = size;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    out.resize(length);
    return out;
}

TEST(ZlibFilter, EachKindRoundTrips) {
    const std::string text = RandomBytes(3000) + std::string(70000, 'x') + RandomBytes(5000, 3);
    const std::string zlib = Through(ZlibFilter::Deflate, text);
    EXPECT_EQ(static_cast<unsigned char>(zlib[0]), 0x78); // zlib header, 32 KiB window
    EXPECT_EQ(ZlibUncompress(zlib, text.size()), text);
    EXPECT_EQ(Through(ZlibFilter::Inflate, zlib), text);
    const std::string gzip = Through(ZlibFilter::GzipDeflate, text);
    ASSERT_GT(gzip.size(), 2u);
    EXPECT_EQ(gzip.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(Through(ZlibFilter::GzipInflate, gzip), text);
    ZlibDecompressor decompressor;
    EXPECT_EQ(FilterToString(TextRange(zlib), decompressor), text);
}

TEST(ZlibFilter, EachInflaterRefusesTheOtherFormat) {
    const std::string text = "some text to compress";
    EXPECT_THROW(Through(ZlibFilter::GzipInflate, Through(ZlibFilter::Deflate, text)), ZlibError);
    EXPECT_THROW(Through(ZlibFilter::Inflate, Through(ZlibFilter::GzipDeflate, text)), ZlibError);
}

TEST(ZlibFilter, UnknownKindFailsToSetUp) {
    EXPECT_THROW(ZlibFilter(4), ZlibInitError);
    EXPECT_THROW(ZlibFilter(-1), ZlibInitError);
}

TEST(ZlibFilter, FinishHandsOutPendingOutputInPieces) {
    const std::string text = RandomBytes(200000);
    ZlibFilter filter(ZlibFilter::Deflate);
    std::vector<char> big(300000);
    ConstByteWindow input = InputWindow(TextRange(text));
    ByteWindow output(big.data(), big.data() + big.size());
    filter.Filter(input, output);
    EXPECT_EQ(input.position, input.end);
    std::string compressed(output.origin, output.position);
    int finishCalls = 0;
    while (!filter.IsComplete()) {
        char piece[1024];
        ByteWindow window(piece, piece + sizeof piece);
        filter.Finish(window);
        compressed.append(window.origin, window.position);
        ++finishCalls;
    }
    EXPECT_GT(finishCalls, 1);
    EXPECT_EQ(ZlibUncompress(compressed, text.size()), text);
}

TEST(ZlibFilter, CorruptOrCutStreamsFail) {
    const std::string text(5000, 'q');
    std::string zlib = Through(ZlibFilter::Deflate, text);
    EXPECT_THROW(Through(ZlibFilter::Inflate, zlib.substr(0, zlib.size() / 2)), ZlibError);
    EXPECT_THROW(Through(ZlibFilter::Inflate, zlib.substr(0, zlib.size() - 1)), ZlibError);
    std::string corrupt = zlib;
    corrupt[zlib.size() - 2] ^= 0x55; // inside the Adler-32 trailer
    EXPECT_THROW(Through(ZlibFilter::Inflate, corrupt), ZlibError);
    corrupt = zlib;
    corrupt[0] = 0x00; // header
    EXPECT_THROW(Through(ZlibFilter::Inflate, corrupt), ZlibError);
    // A header asking for a preset dictionary (Z_NEED_DICT): the stream cannot be read.
    const std::string needsDictionary = std::string("\x78\xbb\x00\x00\x00\x01", 6) + zlib.substr(2);
    EXPECT_THROW(Through(ZlibFilter::Inflate, needsDictionary), ZlibError);
}

TEST(ZlibFilter, IgnoresInputAfterTheEndOfTheStream) {
    const std::string zlib = Through(ZlibFilter::Deflate, "abc");
    const std::string withTail = zlib + "TAIL";
    ZlibDecompressor filter;
    ConstByteWindow input = InputWindow(TextRange(withTail));
    char out[64];
    ByteWindow output(out, out + sizeof out);
    filter.Filter(input, output);
    EXPECT_TRUE(filter.IsComplete());
    EXPECT_EQ(std::string(output.origin, output.position), "abc");
    EXPECT_EQ(std::string(input.position, input.end), "TAIL");
    filter.Filter(input, output);
    EXPECT_EQ(std::string(input.position, input.end), "TAIL");
    EXPECT_EQ(output.position - output.origin, 3);

    ZlibDecompressor driven; // a driver offering the tail does not loop for ever
    EXPECT_EQ(FilterToString(TextRange(withTail), driven), "abc");
}

TEST(ZlibFilter, ErrorsReportTheirTypeNames) {
    EXPECT_STREQ(ZlibError().what(), "class ZlibError");
    EXPECT_STREQ(ZlibInitError().what(), "class ZlibInitError");
    EXPECT_STREQ(UntrustedByteLimitExceeded().what(), "class UntrustedByteLimitExceeded");
    const FormatError& format = FileStartingBytesNotRecognized();
    EXPECT_STREQ(format.what(), "class FileStartingBytesNotRecognized");
}

} // namespace
