// The set-up runs once per process: each scenario is one run of the probe program, which
// prints one line per step it takes.
#include "TestCryptoLibraries.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::ProgramDirectory;

const std::string bin = ProgramDirectory();
const std::string normalLibrary = bin + "/libZELcrypto64.so";
const std::string fipsLibrary = bin + "/libZELcryptoFIPS64.so";
const std::string systemVersion = OpenSSL_version(OPENSSL_VERSION);
const std::string emulatedVersion =
    systemVersion + " (FIPS mode emulated: no FIPS provider configured)";
const std::string fipsRefused =
    "error class ZEL_FIPS_mode_set_Failed: class ZEL_FIPS_mode_set_Failed";
const std::string notInitialized = "error class OpenSSLNotInitialized: class OpenSSLNotInitialized";

std::string Probe(const std::vector<std::string>& steps,
                  std::optional<std::string> libPath = std::nullopt) {
    const testing_support::ProgramRun run =
        testing_support::RunProgram(bin + "/crypto_setup_probe", steps, {{"ZEL_LIBPATH", libPath}});
    EXPECT_EQ(run.exitCode, 0);
    return run.output;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

struct Scenario {
    const char* name;
    std::optional<std::string> libPath; // ZEL_LIBPATH, absent: no entry
    std::vector<std::string> steps;
    std::vector<std::string> expected;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class CryptoSetupScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(CryptoSetupScenario, PrintsTheExpectedSteps) {
    const Scenario& scenario = GetParam();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < scenario.steps.size(); ++i)
        expected.push_back(scenario.steps[i] + ": " + scenario.expected[i]);
    EXPECT_EQ(Probe(scenario.steps, scenario.libPath), Lines(expected));
}

const Scenario scenarios[] = {
    {"NormalMode",
     std::nullopt,
     {"init-normal", "state", "name", "version", "mapped", "locks"},
     {"ok", "initialized=1 fips=0", "libZELcrypto64", systemVersion, normalLibrary, "ok"}},
    {"FipsModeEmulated",
     std::nullopt,
     {"init-fips", "state", "name", "version", "mapped"},
     {"ok", "initialized=1 fips=1", "libZELcryptoFIPS64", emulatedVersion, fipsLibrary}},
    {"ConcurrentSetUp",
     std::nullopt,
     {"init-fips-concurrently", "mapped"},
     {"8 of 8", fipsLibrary}},
    {"BeforeSetUp",
     std::nullopt,
     {"require", "state", "name", "version", "loaded-name"},
     {notInitialized, "initialized=0 fips=0", notInitialized, notInitialized, ""}},
    {"SameModeAgainIsConfirmed",
     std::nullopt,
     {"init-fips", "init-fips", "state", "mapped"},
     {"ok", "ok", "initialized=1 fips=1", fipsLibrary}},
    {"FipsAfterNormalIsRefused",
     std::nullopt,
     {"init-normal", "init-fips", "state", "mapped"},
     {"ok", fipsRefused, "initialized=1 fips=0", normalLibrary}},
    {"NormalAfterFipsIsRefused",
     std::nullopt,
     {"init-fips", "stale-error", "init-normal", "state"},
     {"ok", "queued", fipsRefused, "initialized=1 fips=1"}},
    {"NormalLibraryRefusesFipsMode",
     std::nullopt,
     {"init-normal", "fips-mode-set", "state"},
     {"ok", "0 FIPS mode is not available in the normal crypto library", "initialized=1 fips=0"}},
    {"EmptyEnvironmentEntryFindsTheLibraryBesideTheProgram",
     "",
     {"init-normal", "mapped"},
     {"ok", normalLibrary}},
    {"EnvironmentEntryNamesTheDirectory",
     TestLibraries("fips-accepted-114") + "/",
     {"init-fips", "mapped"},
     {"ok", TestLibraries("fips-accepted-114") + "/libZELcryptoFIPS64.so"}},
    {"MissingLibrary",
     "/nonexistent/crypto",
     {"init-fips", "state", "loaded-name", "init-fips"},
     {"error class Crypto_wrapper_load_library_Failed: Dynamic library failed to load "
      "(/nonexistent/crypto/libZELcryptoFIPS64.so): LoadLibrary failed.",
      "initialized=0 fips=0", "",
      "error class Crypto_wrapper_load_library_Failed: Dynamic library failed to load "
      "(/nonexistent/crypto/libZELcryptoFIPS64.so): LoadLibrary failed."}},
    {"LibraryLackingTheFirstName",
     TestLibraries("lacking-first"),
     {"init-normal", "state", "loaded-name"},
     {"error class Crypto_wrapper_load_function_Failed: Failed to load crypto function "
      "'sk_set_cmp_func' from library '" +
          TestLibraries("lacking-first") + "/libZELcrypto64.so'",
      "initialized=0 fips=0", "libZELcrypto64"}},
    {"LibraryLackingAnUnusedName",
     TestLibraries("lacking-unused"),
     {"init-normal", "state"},
     {"error class Crypto_wrapper_load_function_Failed: Failed to load crypto function "
      "'ENGINE_get_ssl_client_cert_function' from library '" +
          TestLibraries("lacking-unused") + "/libZELcrypto64.so'",
      "initialized=0 fips=0"}},
    {"LibraryLackingTheLastName",
     TestLibraries("lacking-last"),
     {"init-normal", "state"},
     {"error class Crypto_wrapper_load_function_Failed: Failed to load crypto function "
      "'d2i_PKCS12_bio' from library '" +
          TestLibraries("lacking-last") + "/libZELcrypto64.so'",
      "initialized=0 fips=0"}},
    // The accepted failure code, even with an unrelated error already queued.
    {"AcceptedFailureWhileSwitchingOn",
     TestLibraries("fips-accepted-114"),
     {"stale-error", "init-fips", "state", "name"},
     {"queued", "ok", "initialized=1 fips=1", "libZELcryptoFIPS64"}},
    // An accepted failure leaves nothing on the queue for a later failure's message.
    {"AcceptedFailureLeavesNoErrorQueued",
     TestLibraries("fips-accepted-114-and-more"),
     {"init-fips", "state", "queue"},
     {"ok", "initialized=1 fips=1", "empty"}},
    // The accepted code, but the library is still out of FIPS mode: not accepted.
    {"AcceptedFailureThatLeavesFipsModeOff",
     TestLibraries("fips-unset-114"),
     {"init-fips", "state", "init-fips"},
     {fipsRefused, "initialized=1 fips=0", fipsRefused}},
    // Any other failure, reported with the library's own reason and nothing older.
    {"OtherFailureWhileSwitchingOn",
     TestLibraries("fips-failing"),
     {"stale-error", "init-fips", "state", "init-normal"},
     {"queued",
      "error class ZEL_FIPS_mode_set_Failed: provider section error (class "
      "ZEL_FIPS_mode_set_Failed)",
      "initialized=1 fips=0", "ok"}},
    // The set-up given a location of the library's directory.
    {"LocationOfTheDirectory",
     std::nullopt,
     {"init-fips-at=" + TestLibraries("fips-accepted-114"), "mapped"},
     {"ok", TestLibraries("fips-accepted-114") + "/libZELcryptoFIPS64.so"}},
    {"LocationOfAFileMeansItsDirectory",
     std::nullopt,
     {"init-normal-at=" + TestLibraries("lacking-last") + "/libZELcrypto64.so", "state"},
     {"error class Crypto_wrapper_load_function_Failed: Failed to load crypto function "
      "'d2i_PKCS12_bio' from library '" +
          TestLibraries("lacking-last") + "/libZELcrypto64.so'",
      "initialized=0 fips=0"}},
    {"EnvironmentEntryWinsOverTheLocation",
     bin,
     {"init-fips-at=" + TestLibraries("fips-accepted-114"), "mapped"},
     {"ok", fipsLibrary}},
};

INSTANTIATE_TEST_SUITE_P(Probe, CryptoSetupScenario, ::testing::ValuesIn(scenarios),
                         [](const auto& scenario) { return std::string(scenario.param.name); });

TEST(CryptoSetup, UnreadableLocationIsAFileError) {
    const std::string output = Probe({"init-normal-at=/nonexistent/crypto", "state"});
    EXPECT_EQ(output.rfind("init-normal-at=/nonexistent/crypto: error class InvalidFileAttrs: ", 0),
              0u)
        << output;
    EXPECT_NE(output.find("\nstate: initialized=0 fips=0\n"), std::string::npos) << output;
}

// A FIPS provider configured under ZEL_LIBPATH is used for real: one that cannot be loaded
// fails the switch with the library's reasons, and the version text no longer says emulated.
TEST(CryptoSetup, ConfiguredFipsProviderThatDoesNotLoadFailsTheSwitch) {
    const testing_support::TemporaryDirectory directory;
    std::filesystem::create_symlink(fipsLibrary, directory / "libZELcryptoFIPS64.so");
    std::ofstream(directory / "openssl-fips.cnf") << "openssl_conf = openssl_init\n"
                                                     "[openssl_init]\n"
                                                     "providers = provider_sect\n"
                                                     "[provider_sect]\n"
                                                     "fips = fips_sect\n"
                                                     "[fips_sect]\n"
                                                     "activate = 1\n"
                                                     "module = /nonexistent/fips.so\n";
    const std::string output = Probe({"init-fips", "state", "version"}, directory.Path());
    const std::string failure = "init-fips: error class ZEL_FIPS_mode_set_Failed: ";
    ASSERT_EQ(output.rfind(failure, 0), 0u) << output;
    const std::string rest = output.substr(failure.size());
    EXPECT_NE(rest.find("the configured FIPS provider is not available"), std::string::npos)
        << output;
    EXPECT_NE(rest.find(" (class ZEL_FIPS_mode_set_Failed)\n"), std::string::npos) << output;
    EXPECT_NE(rest.find("\nstate: initialized=1 fips=0\nversion: " + systemVersion +
                        " (FIPS provider)\n"),
              std::string::npos)
        << output;
}

} // namespace
