// The set-up runs once per process: each scenario is one run of the probe program, which
// prints one line per step it takes.
#include "TestCryptoLibraries.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <optional>
#include <sstream>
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
const std::string notRunningVersion = systemVersion + " (FIPS provider not running)";
const std::string emulatedDirectory = TestLibraries("fips-emulated");
const std::string fipsRefused =
    "error class ZEL_FIPS_mode_set_Failed: class ZEL_FIPS_mode_set_Failed";
const std::string notInitialized = "error class OpenSSLNotInitialized: class OpenSSLNotInitialized";
const std::string md5OfAbc = "900150983cd24fb0d6963f7d28e17f72";
const std::string sha256OfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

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
     emulatedDirectory,
     {"init-fips", "state", "fips-mode", "name", "version", "mapped", "self-tests"},
     {"ok", "initialized=1 fips=1", "1", "libZELcryptoFIPS64", emulatedVersion,
      emulatedDirectory + "/libZELcryptoFIPS64.so", "none"}},
    // Emulated FIPS mode restricts no algorithm.
    {"FipsModeEmulatedKeepsEveryAlgorithm",
     emulatedDirectory,
     {"init-fips", "digest=MD5", "digest=SHA256", "random"},
     {"ok", md5OfAbc, sha256OfAbc, "ok"}},
    // Beside a FIPS provider or not, the normal library restricts nothing and loads no provider.
    {"NormalModeKeepsEveryAlgorithm",
     std::nullopt,
     {"init-normal", "digest=MD5", "digest=SHA256", "random", "self-tests"},
     {"ok", md5OfAbc, sha256OfAbc, "ok", "none"}},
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

// No OpenSSL configuration file is read, at the set-up or later when libcurl's initialisation
// asks for one: the file named by OPENSSL_CONF defines an object identifier, which the library
// would know once it had read the file.
TEST(CryptoSetup, ReadsNoConfigurationFile) {
    const testing_support::TemporaryDirectory directory;
    const std::string file = directory / "openssl.cnf";
    std::ofstream(file) << "openssl_conf = openssl_init\n"
                           "[openssl_init]\n"
                           "oid_section = probe_oids\n"
                           "[probe_oids]\n"
                           "zelConfigurationProbe = 1.2.3.4.5.6.7.8\n";
    const auto probe = [&file](const std::vector<std::string>& steps) {
        const testing_support::ProgramRun run = testing_support::RunProgram(
            bin + "/crypto_setup_probe", steps, {{"OPENSSL_CONF", file}});
        EXPECT_EQ(run.exitCode, 0);
        return run.output;
    };
    // Without the set-up before it, the library reads the file when asked.
    EXPECT_EQ(probe({"configuration"}), "configuration: loaded\n");
    EXPECT_EQ(probe({"init-normal", "configuration"}),
              "init-normal: ok\nconfiguration: not loaded\n");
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
    EXPECT_NE(rest.find("\nstate: initialized=1 fips=0\nversion: " + notRunningVersion + "\n"),
              std::string::npos)
        << output;
}

// Private key files in the formats that FIPS mode tells apart, with the password "password".
class KeyFiles {
public:
    KeyFiles() {
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"),
                                                                      EVP_PKEY_free);
        if (!key)
            throw std::runtime_error("no test key");
        Write("plain.pem", [&](BIO* file) {
            return PEM_write_bio_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        // PBES2: PBKDF2 with HMAC-SHA-256 and AES, which FIPS mode allows.
        Write("pbes2.pem", [&](BIO* file) {
            return PEM_write_bio_PKCS8PrivateKey(file, key.get(), EVP_aes_256_cbc(), password,
                                                 passwordLength, nullptr, nullptr);
        });
        // The traditional encryption derives its key with MD5.
        Write("md5-derived.pem", [&](BIO* file) {
            return PEM_write_bio_PrivateKey_traditional(file, key.get(), EVP_aes_256_cbc(),
                                                        PasswordBytes(), passwordLength, nullptr,
                                                        nullptr);
        });
        // Single DES, which only OpenSSL's legacy provider still offers.
        const std::unique_ptr<OSSL_LIB_CTX, decltype(&OSSL_LIB_CTX_free)> legacy(OSSL_LIB_CTX_new(),
                                                                                 OSSL_LIB_CTX_free);
        OSSL_PROVIDER* legacyProvider = OSSL_PROVIDER_load(legacy.get(), "legacy");
        const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> des(
            EVP_CIPHER_fetch(legacy.get(), "DES-CBC", nullptr), EVP_CIPHER_free);
        Write("des.pem", [&](BIO* file) {
            return des &&
                   PEM_write_bio_PrivateKey_traditional(file, key.get(), des.get(), PasswordBytes(),
                                                        passwordLength, nullptr, nullptr);
        });
        OSSL_PROVIDER_unload(legacyProvider);
        std::ofstream(directory_ / "damaged.pem") << "-----BEGIN EC PRIVATE KEY-----\n"
                                                     "AAAA\n"
                                                     "-----END EC PRIVATE KEY-----\n";
    }

    std::string operator/(const std::string& name) const { return directory_ / name; }

private:
    static constexpr char password[] = "password"; // the probe's
    static constexpr int passwordLength = sizeof password - 1;
    static const unsigned char* PasswordBytes() {
        return reinterpret_cast<const unsigned char*>(password);
    }

    void Write(const std::string& name, const std::function<int(BIO*)>& write) {
        BIO* file = BIO_new_file((directory_ / name).c_str(), "w");
        const bool written = file && write(file) == 1;
        BIO_free(file);
        if (!written)
            throw std::runtime_error("cannot write the test key " + name);
    }

    testing_support::TemporaryDirectory directory_;
};

// The results of the probe's steps, in order.
std::vector<std::string> Results(const std::string& output, const std::vector<std::string>& steps) {
    std::vector<std::string> results;
    std::istringstream lines(output);
    std::string line;
    for (const std::string& step : steps) {
        if (!std::getline(lines, line) || line.rfind(step + ": ", 0) != 0)
            break;
        results.push_back(line.substr(step.size() + 2));
    }
    EXPECT_EQ(results.size(), steps.size()) << output;
    results.resize(steps.size());
    return results;
}

// Whichever FIPS library loads, a key is refused in FIPS mode only when the mode refuses its
// format, and never outside that mode.
TEST(CryptoSetup, KeyReadingTellsFipsRefusalsFromOtherFailures) {
    const KeyFiles keys;
    const std::vector<std::string> reads = {
        "read-key=" + (keys / "plain.pem"), "read-key=" + (keys / "md5-derived.pem"),
        "read-key=" + (keys / "des.pem"), "read-key=" + (keys / "damaged.pem")};
    const auto run = [&](const std::string& init, std::optional<std::string> libPath) {
        std::vector<std::string> steps = {init};
        steps.insert(steps.end(), reads.begin(), reads.end());
        std::vector<std::string> results = Results(Probe(steps, std::move(libPath)), steps);
        EXPECT_EQ(results[0], "ok");
        return std::vector<std::string>(results.begin() + 1, results.end());
    };
    const std::string refused = "refused in FIPS mode: unsupported";
    const std::string unsupported = "failed: unsupported";
    EXPECT_EQ(run("init-normal", std::nullopt),
              (std::vector<std::string>{"ok", "ok", unsupported, unsupported}));
    // Emulated FIPS mode reads what the library can read; no provider offers single DES.
    EXPECT_EQ(run("init-fips", emulatedDirectory),
              (std::vector<std::string>{"ok", "ok", refused, unsupported}));
}

class FipsProvider : public RequiresFipsProvider<> {};

TEST_F(FipsProvider, SwitchingOnRunsTheSelfTestsAndRestrictsTheAlgorithms) {
    const std::vector<std::string> steps = {"init-fips",  "state",         "fips-mode",
                                            "name",       "version",       "self-tests",
                                            "digest=MD5", "digest=SHA256", "random"};
    const std::vector<std::string> results = Results(Probe(steps), steps);
    EXPECT_EQ(results[0], "ok");
    EXPECT_EQ(results[1], "initialized=1 fips=1");
    EXPECT_EQ(results[2], "1");
    EXPECT_EQ(results[3], "libZELcryptoFIPS64");
    const std::string named = systemVersion + " (OpenSSL FIPS Provider 3.";
    EXPECT_EQ(results[4].rfind(named, 0), 0u) << results[4];
    EXPECT_EQ(results[4].back(), ')') << results[4];
    EXPECT_NE(results[5].find("Module_Integrity:Pass"), std::string::npos) << results[5];
    EXPECT_NE(results[5].find("Install_Integrity:Pass"), std::string::npos) << results[5];
    EXPECT_EQ(results[5].find(":Fail"), std::string::npos) << results[5];
    EXPECT_EQ(results[6], "refused: unsupported");
    EXPECT_EQ(results[7], sha256OfAbc);
    EXPECT_EQ(results[8], "ok");
}

TEST_F(FipsProvider, KeysInFormatsTheModeRefusesAreToldApart) {
    const KeyFiles keys;
    const std::vector<std::string> steps = {"init-fips",
                                            "read-key=" + (keys / "plain.pem"),
                                            "read-key=" + (keys / "pbes2.pem"),
                                            "read-key=" + (keys / "md5-derived.pem"),
                                            "read-key=" + (keys / "des.pem"),
                                            "read-key=" + (keys / "damaged.pem")};
    const std::string refused = "refused in FIPS mode: unsupported";
    EXPECT_EQ(
        Results(Probe(steps), steps),
        (std::vector<std::string>{"ok", "ok", "ok", refused, refused, "failed: unsupported"}));
}

// A self-test that fails after the switch puts the provider into its error state for good: the
// mode reads back as off, and neither digests nor random bytes are served any more.
TEST_F(FipsProvider, FailedSelfTestTakesTheLibraryOutOfFipsMode) {
    const std::vector<std::string> steps = {"init-fips", "fail-self-test", "state",
                                            "fips-mode", "version",        "digest=SHA256",
                                            "random",    "init-fips",      "self-tests"};
    const std::string errorState = "fips module in error state";
    EXPECT_EQ(
        Results(Probe(steps), steps),
        (std::vector<std::string>{"ok", "failed", "initialized=1 fips=0", "0", notRunningVersion,
                                  "refused: " + errorState, "failed: " + errorState, fipsRefused,
                                  "Module_Integrity:Fail"}));
}

// A module whose checksum does not match its installation fails its integrity test: the switch
// is refused and the library stays out of FIPS mode, every algorithm still served.
TEST_F(FipsProvider, TamperedModuleIsRefused) {
    const testing_support::TemporaryDirectory directory;
    std::filesystem::create_symlink(fipsLibrary, directory / "libZELcryptoFIPS64.so");
    // The configuration names the module beside the library.
    std::filesystem::create_symlink(testing_support::ProgramDirectory() + "/fips.so",
                                    directory / "fips.so");
    std::ifstream original(FipsProviderConfiguration());
    std::ofstream tampered(directory / "openssl-fips.cnf");
    for (std::string line; std::getline(original, line);) {
        if (line.rfind("module-mac = ", 0) == 0)
            line[13] = line[13] == '0' ? '1' : '0';
        tampered << line << "\n";
    }
    tampered.close();
    const std::vector<std::string> steps = {"init-fips", "state", "self-tests", "version",
                                            "digest=MD5"};
    EXPECT_EQ(Results(Probe(steps, directory.Path()), steps),
              (std::vector<std::string>{
                  "error class ZEL_FIPS_mode_set_Failed: the configured FIPS provider is not "
                  "available (class ZEL_FIPS_mode_set_Failed)",
                  "initialized=1 fips=0", "Module_Integrity:Fail", notRunningVersion, md5OfAbc}));
}

} // namespace
