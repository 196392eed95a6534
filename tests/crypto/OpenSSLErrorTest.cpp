#include "crypto/OpenSSLError.h"

#include "foundation/core/CaughtException.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

void Queue(unsigned long code) {
    ERR_new();
    ERR_set_debug(__FILE__, __LINE__, nullptr);
    ERR_set_error(ERR_GET_LIB(code), ERR_GET_REASON(code), nullptr);
}

const unsigned long providerSectionError =
    ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_PROVIDER_SECTION_ERROR);
const unsigned long tooManyBytes = ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_TOO_MANY_BYTES);
const unsigned long noReasonText = 114;
const unsigned long noReasonTextHigh = ERR_PACK(200, 0, 7); // an unregistered library

class OpenSSLErrorMessage : public ::testing::Test {
protected:
    void SetUp() override {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        ERR_clear_error();
    }
    void TearDown() override { ERR_clear_error(); }
};

TEST_F(OpenSSLErrorMessage, LaysOutTheQueuedReasonsAndTheTypeName) {
    struct Case {
        std::vector<unsigned long> queued;
        std::string expected;
    };
    const std::string nullReason114 = "Error reason string is null, code = 114.\n";
    const Case cases[] = {
        {{}, "class RAND_bytesFailed"},
        {{providerSectionError}, "provider section error (class RAND_bytesFailed)"},
        {{providerSectionError, noReasonText},
         "provider section error; " + nullReason114 + " (class RAND_bytesFailed)"},
        {{noReasonText}, nullReason114 + " (class RAND_bytesFailed)"},
        {{tooManyBytes, providerSectionError, noReasonTextHigh},
         "too many bytes; provider section error; Error reason string is null, code = " +
             std::to_string(noReasonTextHigh) + ".\n (class RAND_bytesFailed)"},
    };
    for (const Case& c : cases) {
        ERR_clear_error();
        for (unsigned long code : c.queued)
            Queue(code);
        const RAND_bytesFailed error;
        EXPECT_EQ(std::string(error.what()), c.expected);
        EXPECT_EQ(std::string(error.MessageText().View()), c.expected);
        EXPECT_EQ(ERR_peek_error(), 0u) << "the queue is drained";
    }
}

TEST_F(OpenSSLErrorMessage, EveryClassOfTheFamilyNamesItself) {
    Queue(providerSectionError);
    EXPECT_STREQ(DisabledForFIPSReadFailed().what(),
                 "provider section error (class DisabledForFIPSReadFailed)");
    EXPECT_STREQ(ZEL_FIPS_mode_set_Failed().what(), "class ZEL_FIPS_mode_set_Failed");
    EXPECT_STREQ(OpenSSLNotInitialized().what(), "class OpenSSLNotInitialized");
    const ReadPrivateKeyFailed& asBase = DisabledForFIPSReadFailed();
    EXPECT_NE(dynamic_cast<const OpenSSLError*>(&asBase), nullptr);
}

TEST_F(OpenSSLErrorMessage, IsBuiltOnceAndKeptByCopies) {
    const PushX509Failed error;
    Queue(providerSectionError);
    const std::string first = error.what();
    Queue(tooManyBytes); // queued after the first call: not part of this message
    EXPECT_EQ(std::string(error.what()), first);
    EXPECT_EQ(std::string(error.MessageText().View()), first);

    const PushX509Failed copy(error);
    EXPECT_EQ(std::string(copy.what()), first);
    EXPECT_EQ(ERR_get_error(), tooManyBytes) << "the later error is still queued";
}

// What a caller names the failure by follows its text, whether the text was built before or not,
// and copies keep it.
TEST_F(OpenSSLErrorMessage, NamesWhatTheFailureConcernsAfterItsText) {
    const std::string subject = "the file \"/x/cert\\ca.crt\"";
    PEMReadX509Failed named;
    Queue(providerSectionError);
    named.NameSubject(subject);
    const std::string expected =
        "provider section error (class PEMReadX509Failed) (" + subject + ")";
    EXPECT_EQ(std::string(named.what()), expected);
    EXPECT_EQ(std::string(named.MessageText().View()), expected);
    EXPECT_EQ(std::string(PEMReadX509Failed(named).what()), expected);

    PEMReadX509Failed late;
    Queue(providerSectionError);
    EXPECT_EQ(std::string(late.MessageText().View()),
              "provider section error (class PEMReadX509Failed)");
    late.NameSubject(subject);
    EXPECT_EQ(std::string(late.what()), expected);
    EXPECT_EQ(std::string(late.MessageText().View()), expected);

    ReadPrivateKeyFailed empty; // nothing queued
    empty.NameSubject(subject);
    EXPECT_EQ(std::string(empty.what()), "class ReadPrivateKeyFailed (" + subject + ")");
}

TEST_F(OpenSSLErrorMessage, ReadsTheQueueOfTheThreadThatAsks) {
    Queue(providerSectionError);
    std::string otherThread;
    std::thread([&] { otherThread = WrongPKCS7Type().what(); }).join();
    EXPECT_EQ(otherThread, "class WrongPKCS7Type");
    EXPECT_EQ(std::string(WrongPKCS7Type().what()),
              "provider section error (class WrongPKCS7Type)");
}

// A failed signature check is carried out of the crypto library's callback and rethrown as
// itself, not as a copy of a std::exception.
TEST_F(OpenSSLErrorMessage, SignatureVerifyFailureIsCapturedAsItself) {
    Queue(providerSectionError);
    std::unique_ptr<CaughtException> caught;
    try {
        throw PKCS7SignatureVerifyFailed();
    } catch (...) {
        caught = CaptureCurrentException();
    }
    ASSERT_NE(caught, nullptr);
    try {
        caught->Rethrow();
    } catch (const PKCS7SignatureVerifyFailed& error) {
        EXPECT_STREQ(error.what(), "provider section error (class PKCS7SignatureVerifyFailed)");
        return;
    } catch (const std::exception& error) {
        FAIL() << "rethrown as " << TypeNameText(typeid(error)).View();
    }
}

TEST(OpenSSLErrorReason, FallsBackToTheCodeAsAnUnsigned32BitNumber) {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    EXPECT_EQ(OpenSSLErrorReasonText(providerSectionError), "provider section error");
    EXPECT_EQ(OpenSSLErrorReasonText(0x1'0000'0072ul),
              "Error reason string is null, code = 114.\n");
}

} // namespace
