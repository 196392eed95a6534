#include "crypto/bio/AutoBIO.h"

#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <string>

namespace {

class AutoBIOTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
};

TEST_F(AutoBIOTest, MemoryBIOsReadTheBytesInPlace) {
    const std::string bytes = "some bytes";
    const AutoBIO bio = NewMemoryBIO(bytes);
    char buffer[32];
    EXPECT_EQ(BIO_read(bio.get(), buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), bytes);

    const AutoBIO empty = NewMemoryBIO(TextRange());
    EXPECT_LE(BIO_read(empty.get(), buffer, sizeof buffer), 0);
    EXPECT_TRUE(BIO_eof(empty.get()));
}

TEST_F(AutoBIOTest, FileBIOsReadTheFile) {
    testing_support::TemporaryDirectory dir;
    std::ofstream(dir / "file.txt") << "file contents";
    const AutoBIO bio = OpenFileBIOForReading(dir / "file.txt");
    char buffer[32];
    EXPECT_EQ(BIO_read(bio.get(), buffer, sizeof buffer), 13);
    EXPECT_EQ(std::string(buffer, 13), "file contents");

    EXPECT_THROW(OpenFileBIOForReading(dir / "absent.txt"), BIO_read_filenameFailed);
    ERR_clear_error();
}

TEST_F(AutoBIOTest, ChainsAreFreedLinkByLink) {
    // The sanitizers report a link that is not freed.
    BIO* head = BIO_new(BIO_f_buffer());
    BIO_push(head, BIO_push(BIO_new(BIO_f_buffer()), BIO_new(BIO_s_mem())));
    const AutoBIOChain chain(head);
    WriteToBIO(chain.get(), "x");
    FlushBIO(chain.get());
}

} // namespace
