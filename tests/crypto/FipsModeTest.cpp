// Digests and keys under a real FIPS provider: each case is one run of crypto_fips_probe, since
// the crypto set-up happens once per process. They need the provider's configuration,
// "openssl-fips.cnf", in the crypto library directory (ZEL_LIBPATH, else beside the programs).
#include "crypto/TestPKI.h"
#include "support/ProgramRun.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::ProgramDirectory;

class FipsModeTest : public testing::Test {
protected:
    void SetUp() override {
        const char* libPath = std::getenv("ZEL_LIBPATH");
        libraries = libPath && *libPath ? libPath : ProgramDirectory();
        if (!std::filesystem::exists(libraries + "/openssl-fips.cnf"))
            GTEST_SKIP() << "no FIPS provider configured: " << libraries
                         << "/openssl-fips.cnf is missing (scripts/setup builds the provider)";
    }

    std::string Probe(const std::vector<std::string>& steps) {
        const testing_support::ProgramRun run = testing_support::RunProgram(
            ProgramDirectory() + "/crypto_fips_probe", steps, {{"ZEL_LIBPATH", libraries}});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }

    std::string libraries;
};

TEST_F(FipsModeTest, RefusesMD5AndKeepsSHA256) {
    EXPECT_EQ(Probe({"mode", "md5", "sha256"}),
              "mode: fips\n"
              "md5: error class NewDigestBIOFailed\n"
              "sha256: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

TEST_F(FipsModeTest, TellsAKeyEncryptionItRefusesFromOtherFailures) {
    const std::string password = TestKeyPassword();
    const std::string plain = "key:" + TestPKIPath("rsa.key");
    const std::string traditional = "key:" + TestPKIPath("rsa-traditional-encrypted.key");
    EXPECT_EQ(
        Probe({plain, traditional + ":" + password, traditional, "key:" + TestPKIPath("leaf.crt")}),
        plain + ": read\n" +                                                             //
            traditional + ":" + password + ": error class DisabledForFIPSReadFailed\n" + //
            traditional + ": error class ReadPrivateKeyFailed\n" +                       //
            "key:" + TestPKIPath("leaf.crt") + ": error class ReadPrivateKeyFailed\n");
}

} // namespace
