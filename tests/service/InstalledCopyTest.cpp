// The service installed as the README says: the executable, the two crypto libraries, the FIPS
// provider and its configuration copied into a folder of their own. Such a copy works on its own
// wherever it is put, the build it came from out of sight (its programs' folder hidden in a
// mount namespace of the copy's own, so nothing of the build changes): the verbs that always
// load the FIPS library, and a service whose masthead asks for FIPS mode. The provider it loads
// is the one beside its libraries.
#include "foundation/FileTestSupport.h"
#include "service/ServiceMachine.h"
#include "support/AdoptedProcesses.h"
#include "support/ProcessState.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Certificate.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::ProgramRun;

constexpr const char* kInstalledFiles[] = {"nerio-service", "libZELcrypto64.so",
                                           "libZELcryptoFIPS64.so", "fips.so", "openssl-fips.cnf"};

class InstalledCopy : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(testing_support::ProgramDirectory() + "/openssl-fips.cnf"))
            GTEST_SKIP() << "no FIPS provider beside the crypto libraries";
        if (testing_support::RunProgram("/usr/bin/unshare", {"--mount", "true"}).exitCode != 0)
            GTEST_SKIP() << "no mount namespace can be made here to hide the build";
        for (const char* file : kInstalledFiles)
            std::filesystem::copy_file(testing_support::ProgramDirectory() + "/" + file,
                                       install_ / file);
    }

    // `arguments` for the copy's executable, run with the build's programs' folder hidden: an
    // empty folder is mounted over it, in a mount namespace that only the copy's process sees.
    std::vector<std::string> WithTheBuildHidden(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command{"--mount",
                                         "/bin/sh",
                                         "-c",
                                         "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
                                         empty_.Path(),
                                         testing_support::ProgramDirectory(),
                                         install_ / "nerio-service"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    ProgramRun RunHidden(const std::vector<std::string>& arguments) const {
        return testing_support::RunProgram("/usr/bin/unshare", WithTheBuildHidden(arguments),
                                           {{"ZEL_LIBPATH", std::nullopt}},
                                           testing_support::CapturedOutput::StandardAndErrorsApart);
    }

    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory install_;
    testing_support::TemporaryDirectory empty_;
};

TEST_F(InstalledCopy, TheVerbsThatLoadTheFipsLibraryWorkWithTheBuildOutOfSight) {
    using namespace testing_support::pki;
    const std::string certificate =
        install_.Put("site.pem", SelfSignCertificate(LeafSpec(ParseName("/CN=nerio.example")),
                                                     Key::Pooled(KeyType::P256))
                                     .Pem());
    // The build is really out of sight there: its own executable cannot be reached.
    const ProgramRun hiddenProbe = testing_support::RunProgram(
        "/usr/bin/unshare",
        {"--mount", "/bin/sh", "-c", "mount --bind \"$0\" \"$1\" && test ! -e \"$1/nerio-service\"",
         empty_.Path(), testing_support::ProgramDirectory()});
    ASSERT_EQ(hiddenProbe.exitCode, 0);

    ProgramRun run = RunHidden({"--encrypt", "x"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.output.starts_with("{obf}")) << run.output;
    EXPECT_EQ(run.errors, "");

    run = RunHidden({"--getCommonNameFromCert", certificate});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "nerio.example\n");
    EXPECT_EQ(run.errors, "");
}

// The provider is the copy's own: without it beside the libraries the FIPS mode cannot be
// switched on, even while the build's provider is there to be found.
TEST_F(InstalledCopy, TheProviderIsTheOneBesideTheLibraries) {
    std::filesystem::remove(install_ / "fips.so");
    const ProgramRun run = testing_support::RunProgram(
        install_ / "nerio-service", {"--encrypt", "x"}, {{"ZEL_LIBPATH", std::nullopt}},
        testing_support::CapturedOutput::StandardAndErrorsApart);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("the configured FIPS provider is not available"), std::string::npos)
        << run.errors;
}

TEST_F(InstalledCopy, AServiceWhoseMastheadAsksForFipsStartsInFipsModeWithTheBuildOutOfSight) {
    service_tests::ServiceMachine machine;
    service_tests::MastheadChoice masthead = machine.Masthead();
    masthead.fips = true;
    machine.WriteMasthead(masthead);
    const testing_support::AdoptedProcesses adopted;
    testing_support::RunningProgram service("/usr/bin/unshare", WithTheBuildHidden({"-d"}),
                                            {{"ZEL_LIBPATH", std::nullopt}});
    // The crypto set-up is told in the log, or its failure ends the run.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string log;
    while ((log = machine.WrapperLog()).find("Using OpenSSL crypto library") == std::string::npos &&
           !testing_support::HasEnded(service.ProcessId()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(log.find("OpenSSL Initialized (FIPS Mode)"), std::string::npos) << log;
    // The provider itself, not the emulated mode.
    EXPECT_NE(log.find("Using OpenSSL crypto library libZELcryptoFIPS64 - "), std::string::npos)
        << log;
    EXPECT_NE(log.find("FIPS Provider"), std::string::npos) << log;
    ASSERT_EQ(::kill(service.ProcessId(), SIGINT), 0);
    EXPECT_EQ(service.Wait(), 1) << machine.WrapperLog();
}

} // namespace
