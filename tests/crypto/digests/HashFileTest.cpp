#include "crypto/digests/HashFile.h"

#include "crypto/TestPKI.h"
#include "crypto/digests/DigestRegistry.h"
#include "foundation/files/FileIOError.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

class HashFileTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }

    // Bytes that repeat with a period unrelated to the chunk size.
    std::string WriteFile(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7919) % 253);
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return bytes;
    }

    testing_support::TemporaryDirectory dir;
    std::string file = dir / "data.bin";
};

TEST_F(HashFileTest, MatchesSha256sumWhateverTheChunkBoundaries) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, HashFileChunkSize - 1,
                             HashFileChunkSize, 3 * HashFileChunkSize + 12345}) {
        WriteFile(size);
        const testing_support::ProgramRun run =
            testing_support::RunProgram("/usr/bin/sha256sum", {file});
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(HashFile(file, GetSHA256Digest()).ToHex(), run.output.substr(0, 64)) << size;
    }
}

TEST_F(HashFileTest, StartsAtTheOffset) {
    const std::string bytes = WriteFile(HashFileChunkSize + 999);
    for (std::uint64_t from : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{HashFileChunkSize},
                               std::uint64_t{bytes.size()}, std::uint64_t{bytes.size() + 5}}) {
        const std::string rest = from < bytes.size() ? bytes.substr(from) : std::string();
        EXPECT_TRUE(HashFile(file, GetSHA512Digest(), from) == HashRange(rest, GetSHA512Digest()))
            << from;
    }
}

TEST_F(HashFileTest, AMissingFileIsAFileError) {
    EXPECT_THROW(HashFile(dir / "absent.bin", GetSHA256Digest()), FileNotFoundError);
}

} // namespace
