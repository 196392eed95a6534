#include "service/FipsWatch.h"

#include "crypto/CryptoSetup.h"
#include "crypto/digests/DigestPolicy.h"
#include "crypto/tls/TLSCipherList.h"
#include "platform/ConfigurationKey.h"
#include "platform/ConfigurationString.h"
#include "service/ServiceMasthead.h"
#include "support/RecordedLog.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace service_tests;
using testing_support::RecordedLog;
using testing_support::RecordingLogWriter;

std::optional<std::string> FipsModeSetting() {
    AutoUString<UTF8> value;
    if (!ReadConfigurationString(2, "Nerio", "Cryptography", "FipsMode", value))
        return std::nullopt;
    return std::string(value.View());
}

std::vector<std::string> Names(const HashAlgorithmNameList& names) {
    std::vector<std::string> texts;
    for (const AutoUString<UTF8>& name : names)
        texts.emplace_back(name.View());
    return texts;
}

constexpr char checkingLine[] = "debug: [Nerio] Checking masthead for FIPS mode.";
constexpr char errorLine[] = "debug: [Nerio] Encountered an error checking for FIPS.";
constexpr char changedLine[] = "critical: [Nerio] FIPS mode has changed, restart required.";

TEST(FipsWatch, TheModeIsRecordedAsOneOrZero) {
    testing_support::TemporarySystemRoot root;
    SetFipsModeSetting(true);
    EXPECT_EQ(FipsModeSetting(), "1");
    SetFipsModeSetting(false);
    EXPECT_EQ(FipsModeSetting(), "0");
}

TEST(FipsWatch, AModeThatCannotBeRecordedThrows) {
    testing_support::TemporarySystemRoot root;
    SetFipsModeSetting(true);
    win32::FailNextCall("RegSetValueExW", win32::ERROR_ACCESS_DENIED);
    EXPECT_THROW(SetFipsModeSetting(false), ConfigurationStringWriteError);
    win32::ClearInjectedFailures();
    EXPECT_EQ(FipsModeSetting(), "1");
}

// The watch in a process whose crypto runs in the normal mode, with the agent's masthead.
class FipsWatchRun : public testing::Test {
protected:
    FipsWatchRun() {
        InitializeCrypto(false);
        SetMastheadStorage(storage_.Path());
    }
    ~FipsWatchRun() override {
        win32::ClearInjectedFailures();
        GetDigestPolicy().Set({"sha256", "sha1"}, {"sha256", "sha1"});
        SetTLSCipherList("");
    }

    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory storage_;
    RecordedLog log_;
};

TEST_F(FipsWatchRun, AMastheadOfTheRunningModeOnlyHandsOnItsDigestsAndCiphers) {
    WriteMasthead(
        storage_.Path(),
        {.headers = {
             {testing_support::masthead::kDownloadDigestsHeader, "sha1"},
             {testing_support::masthead::kSignatureDigestsHeader, "sha256;sha512"},
             {testing_support::masthead::kTLSCiphersHeader, "ECDHE-RSA-AES128-GCM-SHA256"}}});
    CheckMastheadFipsMode();
    EXPECT_EQ(log_.Lines(), RecordingLogWriter::Batch{checkingLine});
    EXPECT_EQ(FipsModeSetting(), std::nullopt);
    EXPECT_EQ(Names(GetDigestPolicy().DownloadDigests()), std::vector<std::string>{"sha1"});
    EXPECT_EQ(Names(GetDigestPolicy().SignatureDigests()),
              (std::vector<std::string>{"sha256", "sha512"}));
    EXPECT_EQ(GetTLSCipherList(), "ECDHE-RSA-AES128-GCM-SHA256");
}

TEST_F(FipsWatchRun, AMastheadRequiringFipsRecordsTheModeAndRequestsARestartEveryRun) {
    WriteMasthead(
        storage_.Path(),
        {.fips = true, .headers = {{testing_support::masthead::kDownloadDigestsHeader, "sha1"}}});
    // This test program must not be started as the restart process.
    win32::FailNextCall("CreateProcessW", win32::ERROR_NOT_ENOUGH_MEMORY, 2);
    CheckMastheadFipsMode();
    CheckMastheadFipsMode();
    const RecordingLogWriter::Batch run = {
        checkingLine, changedLine,
        "critical: [Nerio] Creating a new process to restart Nerio service.",
        "critical: [Nerio] Unable to launch a process to restart."};
    RecordingLogWriter::Batch both = run;
    both.insert(both.end(), run.begin(), run.end());
    EXPECT_EQ(log_.Lines(), both);
    EXPECT_EQ(FipsModeSetting(), "1");
    EXPECT_EQ(Names(GetDigestPolicy().DownloadDigests()), std::vector<std::string>{"sha1"});
}

TEST_F(FipsWatchRun, AFailureLeavesModeDigestsAndCiphersAsTheyWere) {
    const auto unchanged = [] {
        EXPECT_EQ(FipsModeSetting(), std::nullopt);
        EXPECT_EQ(Names(GetDigestPolicy().DownloadDigests()),
                  (std::vector<std::string>{"sha256", "sha1"}));
        EXPECT_EQ(GetTLSCipherList(), DefaultTLSCipherList);
    };
    // No masthead yet.
    CheckMastheadFipsMode();
    unchanged();
    // A masthead whose signer the program does not trust.
    WriteMasthead(storage_.Path(),
                  {.fips = true,
                   .untrustedSigner = true,
                   .headers = {{testing_support::masthead::kDownloadDigestsHeader, "sha1"}}});
    CheckMastheadFipsMode();
    unchanged();
    EXPECT_EQ(log_.Lines(),
              (RecordingLogWriter::Batch{checkingLine, errorLine, checkingLine, errorLine}));
}

TEST_F(FipsWatchRun, AModeThatCannotBeRecordedRequestsNoRestart) {
    WriteMasthead(storage_.Path(), {.fips = true});
    win32::FailNextCall("RegSetValueExW", win32::ERROR_ACCESS_DENIED);
    CheckMastheadFipsMode();
    EXPECT_EQ(log_.Lines(), (RecordingLogWriter::Batch{checkingLine, changedLine, errorLine}));
    EXPECT_EQ(FipsModeSetting(), std::nullopt);
}

} // namespace
