#include "crypto/x509/AutoX509.h"

#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "crypto/bio/AutoBIO.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <string>

namespace {

std::string DER(X509* certificate) {
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(certificate, &bytes);
    std::string der(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
    OPENSSL_free(bytes);
    return der;
}

std::string MemoryText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

class AutoX509Test : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
};

TEST_F(AutoX509Test, RoundTripsThroughDERAndPEM) {
    const std::string der = ReadTestPKIFile("leaf.der");
    const std::string pem = ReadTestPKIFile("leaf.crt");

    const AutoX509 fromDER = CreateX509(der);
    EXPECT_EQ(DER(fromDER.get()), der);
    const AutoX509 fromPEM = ReadX509FromPEM(pem);
    EXPECT_EQ(DER(fromPEM.get()), der);
    const AutoX509 fromFile = ReadX509FromPEMFile(TestPKIPath("leaf.crt"));
    EXPECT_EQ(DER(fromFile.get()), der);

    const AutoBIO written = NewBIO(BIO_s_mem());
    WriteX509PEM(written.get(), fromDER.get());
    EXPECT_EQ(MemoryText(written.get()), pem);
    EXPECT_EQ(CertificateToPEMText(fromDER.get()), pem);
    EXPECT_EQ(CertificateToPEMText(nullptr), "");
}

TEST_F(AutoX509Test, ReadsTheFirstOfSeveralCertificates) {
    const AutoX509 first =
        ReadX509FromPEM(ReadTestPKIFile("intermediate.crt") + ReadTestPKIFile("leaf.crt"));
    EXPECT_EQ(DER(first.get()), ReadTestPKIFile("intermediate.der"));
}

TEST_F(AutoX509Test, UnreadableInputThrowsTheFailureOfItsCall) {
    std::string truncated = ReadTestPKIFile("leaf.der");
    truncated.resize(truncated.size() / 2);
    EXPECT_THROW(CreateX509(truncated), CreateX509Failed);
    EXPECT_THROW(CreateX509(""), CreateX509Failed);
    EXPECT_THROW(ReadX509FromPEM(""), PEMReadX509Failed);
    EXPECT_THROW(ReadX509FromPEM(ReadTestPKIFile("leaf.key")), PEMReadX509Failed);
    try {
        ReadX509FromPEMFile(TestPKIPath("absent.crt"));
        ADD_FAILURE();
    } catch (const BIO_read_filenameFailed& error) {
        EXPECT_STREQ(error.what(), "no such file (class BIO_read_filenameFailed)");
    }
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(AutoX509Test, DuplicatesAreIndependentCopies) {
    EXPECT_FALSE(DuplicateX509(nullptr));
    AutoX509 original = CreateX509(ReadTestPKIFile("leaf.der"));
    const AutoX509 copy = DuplicateX509(original.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(X509_cmp(copy.get(), original.get()), 0);
    original.reset();
    EXPECT_EQ(DER(copy.get()), ReadTestPKIFile("leaf.der"));
}

TEST_F(AutoX509Test, SubjectNamesAreTheStoredBytes) {
    struct Case {
        const char* file;
        std::string commonName;
        std::string organization;
    };
    const Case cases[] = {
        {"leaf.der", "leaf.nerio.test", "Nerio Test PKI"},
        {"no-common-name.der", "", "Nerio Test PKI"},
        {"utf8-name.der", "Zo\xc3\xab Caf\xc3\xa9", "Nerio Test PKI"},
        {"expired.der", "expired.nerio.test", ""},
    };
    for (const Case& c : cases) {
        const AutoX509 certificate = CreateX509(ReadTestPKIFile(c.file));
        EXPECT_EQ(GetSubjectCommonName(certificate.get()).View(), c.commonName) << c.file;
        EXPECT_EQ(GetSubjectOrganizationName(certificate.get()).View(), c.organization) << c.file;
    }
    EXPECT_TRUE(GetSubjectCommonName(nullptr).IsEmpty());
    EXPECT_TRUE(GetSubjectOrganizationName(nullptr).IsEmpty());
}

TEST_F(AutoX509Test, SerialNumbersWiderThanFourBytesAreMinusOne) {
    struct Case {
        const char* file;
        std::int32_t serial;
    };
    const Case cases[] = {
        {"serial0x05.der", 5},
        {"leaf.der", 0x1234},
        {"serial0x12345678.der", 0x12345678},
        {"serial0x87654321.der", static_cast<std::int32_t>(0x87654321u)}, // as a 32-bit long
        {"serial-0x2a.der", -42},
        {"serial0x0102030405.der", -1},
        {"serial0x0102030405060708.der", -1},
        {"serial0x010203040506070809.der", -1},
        {"serial0x0102030405060708090a0b0c0d0e0f1011121314.der", -1},
    };
    for (const Case& c : cases) {
        const AutoX509 certificate = CreateX509(ReadTestPKIFile(c.file));
        // An earlier, unrelated error stays the only one queued.
        ERR_clear_error();
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_MANY_BYTES);
        EXPECT_EQ(GetX509SerialNumber(certificate.get()), c.serial) << c.file;
        EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), CRYPTO_R_TOO_MANY_BYTES) << c.file;
        EXPECT_EQ(ERR_get_error(), 0u) << c.file;
    }
    EXPECT_THROW(GetX509SerialNumber(nullptr), SerialNumberFailed);
}

TEST_F(AutoX509Test, SerialNumberTextsAreTheWholeDecimalValue) {
    struct Case {
        const char* file;
        const char* serial;
    };
    const Case cases[] = {
        {"serial0x05.der", "5"},
        {"leaf.der", "4660"},
        {"serial0x12345678.der", "305419896"},
        {"serial0x87654321.der", "2271560481"},
        {"serial-0x2a.der", "-42"},
        {"serial0x0102030405.der", "4328719365"},
        {"serial0x0102030405060708.der", "72623859790382856"},
        {"serial0x010203040506070809.der", "18591708106338011145"},
        {"serial0x0102030405060708090a0b0c0d0e0f1011121314.der",
         "5753854965885600108575829560559299546819203860"},
    };
    for (const Case& c : cases) {
        const AutoX509 certificate = CreateX509(ReadTestPKIFile(c.file));
        EXPECT_EQ(GetX509SerialNumberText(certificate.get()), c.serial) << c.file;
        EXPECT_EQ(ERR_peek_error(), 0u) << c.file;
    }
    EXPECT_THROW(GetX509SerialNumberText(nullptr), SerialNumberFailed);
}

} // namespace
