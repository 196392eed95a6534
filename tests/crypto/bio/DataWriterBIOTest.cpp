#include "crypto/bio/DataWriterBIO.h"

#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

class RecordingWriter : public DataWriter {
public:
    void Write(TextRange bytes) override {
        if (failing)
            throw std::runtime_error("disk full");
        written.append(bytes.View());
        ++writes;
    }
    std::string written;
    int writes = 0;
    bool failing = false;
};

class DataWriterBIOTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
    RecordingWriter writer;
    AutoBIO bio = NewDataWriterBIO(writer);
};

TEST_F(DataWriterBIOTest, HandsWritesAndTextsToTheWriter) {
    EXPECT_EQ(BIO_method_type(bio.get()), 1024);
    EXPECT_STREQ(BIO_method_name(bio.get()), "data writer");
    EXPECT_EQ(BIO_write(bio.get(), "abc\0def", 7), 7);
    EXPECT_EQ(BIO_puts(bio.get(), "text"), 4);
    WriteToBIO(bio.get(), "xyz");
    WriteToBIO(bio.get(), TextRange()); // nothing reaches the writer
    EXPECT_EQ(writer.written, std::string("abc\0deftextxyz", 14));
    EXPECT_EQ(writer.writes, 3);
}

TEST_F(DataWriterBIOTest, AWriterThatThrowsFailsTheWrite) {
    writer.failing = true;
    EXPECT_EQ(BIO_write(bio.get(), "abc", 3), -1);
    EXPECT_EQ(BIO_puts(bio.get(), "abc"), -1);
    EXPECT_THROW(WriteToBIO(bio.get(), "abc"), BIOWriteFailed);
}

TEST_F(DataWriterBIOTest, UnderstandsFlushOnly) {
    EXPECT_EQ(BIO_ctrl(bio.get(), BIO_CTRL_FLUSH, 0, nullptr), 1);
    FlushBIO(bio.get());
    for (int command : {BIO_CTRL_RESET, BIO_CTRL_EOF, BIO_CTRL_PENDING, BIO_CTRL_WPENDING,
                        BIO_CTRL_GET_CLOSE, BIO_CTRL_DUP})
        EXPECT_EQ(BIO_ctrl(bio.get(), command, 0, nullptr), 0) << command;
}

} // namespace
