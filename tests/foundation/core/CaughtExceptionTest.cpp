#include "foundation/core/CaughtException.h"

#include "foundation/core/WindowsError.h"
#include "foundation/streams/StopRequest.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

class NoMoreData : public DebuggableException {};

class CertificateRevoked : public ExceptionPL {
public:
    CertificateRevoked() : ExceptionPL(TextRange("certificate revoked")) {}
};

template <typename Thrown>
std::unique_ptr<CaughtException> CaptureThrown(Thrown thrown) {
    try {
        throw thrown;
    } catch (...) {
        return CaptureCurrentException();
    }
}

TEST(CaughtException, WindowsErrorRethrowsAnEqualError) {
    auto caught = CaptureThrown(Windows::Error(5));
    ASSERT_NE(dynamic_cast<CaughtExceptionOfType<Windows::Error>*>(caught.get()), nullptr);
    EXPECT_STREQ(caught->What(), "Windows Error 0x5: Access is denied.");
    try {
        caught->Rethrow();
    } catch (const Windows::Error& error) {
        EXPECT_EQ(error, Windows::Error(5));
        return;
    }
    FAIL() << "Rethrow did not throw a Windows::Error";
}

TEST(CaughtException, UnregisteredClassIsKeptAsItsWhatText) {
    struct Case {
        std::unique_ptr<CaughtException> caught;
        std::string what;
    } cases[] = {
        {CaptureThrown(NoMoreData()), "class (anonymous namespace)::NoMoreData"},
        {CaptureThrown(std::runtime_error("socket closed")), "socket closed"},
    };
    for (auto& c : cases) {
        ASSERT_NE(dynamic_cast<CaughtExceptionOfType<std::exception>*>(c.caught.get()), nullptr);
        EXPECT_EQ(c.caught->MessageText().View(), c.what);
        try {
            c.caught->Rethrow();
            ADD_FAILURE() << "no throw";
        } catch (const CopiedStdException& copied) {
            EXPECT_EQ(std::string(copied.what()), c.what);
        }
    }
}

TEST(CaughtException, NonStandardExceptionCannotBeCopied) {
    auto caught = CaptureThrown(42);
    ASSERT_NE(dynamic_cast<CaughtExceptionOfType<ExceptionCannotBeCopied>*>(caught.get()), nullptr);
    EXPECT_THROW(caught->Rethrow(), ExceptionCannotBeCopied);
    EXPECT_STREQ(caught->What(), "class ExceptionCannotBeCopied");
}

TEST(CaughtException, StopRequestKeepsItsClass) {
    auto caught = CaptureThrown(StopRequest());
    EXPECT_THROW(caught->Rethrow(), StopRequest);
}

TEST(CaughtException, RegisteredTypeIsTriedBeforeStdException) {
    EXPECT_THROW(CaptureThrown(CertificateRevoked())->Rethrow(), CopiedStdException);
    RegisterExceptionCaptureOf<CertificateRevoked>();
    RegisterExceptionCaptureOf<CertificateRevoked>(); // listed once
    auto caught = CaptureThrown(CertificateRevoked());
    EXPECT_EQ(caught->MessageText().View(), "certificate revoked");
    EXPECT_THROW(caught->Rethrow(), CertificateRevoked);
}

TEST(CaughtException, CarriesAnExceptionAcrossThreads) {
    std::unique_ptr<CaughtException> caught;
    std::thread([&] { caught = CaptureThrown(Windows::Error(2)); }).join();
    EXPECT_THROW(caught->Rethrow(), Windows::Error);
}

TEST(CaughtException, OutsideAHandlerCannotBeCopied) {
    auto caught = CaptureCurrentException();
    EXPECT_THROW(caught->Rethrow(), ExceptionCannotBeCopied);
}

} // namespace
