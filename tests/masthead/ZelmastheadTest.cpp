#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/FileBytes.h"

#include <gtest/gtest.h>

namespace {

using testing_support::OpenSSL;
using testing_support::ProgramRun;
using testing_support::pki::ReadFileBytes;
using testing_support::pki::WriteFileBytes;

const std::string trustData = ZEL_TRUST_DATA_DIR;

ProgramRun Zelmasthead(std::vector<std::string> arguments) {
    return testing_support::RunProgram(ZELMASTHEAD_PATH, arguments, {},
                                       testing_support::CapturedOutput::StandardAndErrors);
}

class ZelmastheadFiles : public ::testing::Test {
protected:
    // Writes the masthead with the build's trusted root and expects success.
    std::string Make(std::vector<std::string> arguments) {
        const std::string out = files_ / "masthead.ktvp";
        arguments.insert(arguments.end(), {"--out", out, "--root", trustData + "/trusted-root.pem",
                                           "--root-key", trustData + "/trusted-root.key"});
        auto run = Zelmasthead(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "");
        return out;
    }
    // What `openssl smime -verify` makes of a masthead file: its exit code, and the signed
    // content it writes out.
    ProgramRun Verify(const std::string& file) {
        const std::string content = files_ / "content";
        auto run = OpenSSL({"smime", "-verify", "-in", file, "-CAfile",
                            trustData + "/trusted-root.pem", "-out", content});
        if (run.exitCode == 0)
            run.output = ReadFileBytes(content);
        return run;
    }
    // The subjects of the certificates the signature carries.
    std::string SignatureCertificates(const std::string& file) {
        const std::string signature = files_ / "signature.pem";
        OpenSSL({"smime", "-pk7out", "-in", file, "-out", signature});
        return OpenSSL({"pkcs7", "-in", signature, "-print_certs", "-noout"}).output;
    }

    testing_support::TemporaryDirectory files_;
};

TEST_F(ZelmastheadFiles, AnActionSiteMastheadVerifiesWithTheTrustedRoot) {
    const std::string file =
        Make({"--gather-url", "https://127.0.0.1:52311", "--fips", "1", "--site-name", "Site",
              "--header", "X-ZEL-TLS-Ciphers: HIGH", "--operator", "1,alice,user,db,Enable",
              "--operator", "2,bob,user,db,Disable,true", "--text", "hello"});
    auto verified = Verify(file);
    ASSERT_EQ(verified.exitCode, 0) << verified.output;
    for (const char* expected :
         {"Content-Type: multipart/related; type=\"Application/x-Pravel-Site-Masthead\"",
          "X-Pravel-Site-Gather-URL: https://127.0.0.1:52311\r\n",
          "X-ZEL-Require-FIPS-Cryptography: 1\r\n", "X-Pravel-Site-Name: Site\r\n",
          "Organization: Tavrin Test Site\r\n", "X-ZEL-TLS-Ciphers: HIGH\r\n", "\r\n\r\nhello\r\n",
          "Content-ID: Operator-List\r\n\r\nversion=2\r\n"
          ":seq=1:cn=alice:type=user:dbname=db:actions=Enable:\r\n"
          ":seq=2:cn=bob:type=user:dbname=db:actions=Disable:dbis=true:\r\n"})
        EXPECT_NE(verified.output.find(expected), std::string::npos) << expected;
    const std::string certificates = SignatureCertificates(file);
    EXPECT_NE(certificates.find("CN = RavevoRade Registrar: Test"), std::string::npos)
        << certificates;
    EXPECT_NE(certificates.find("name = Server:127.0.0.1"), std::string::npos) << certificates;
    EXPECT_NE(certificates.find("name = GatherURL:https://127.0.0.1:52311"), std::string::npos);
    EXPECT_NE(certificates.find("O = Tavrin Test Site"), std::string::npos);
}

TEST_F(ZelmastheadFiles, EachFormVerifiesAndATamperedByteDoesNot) {
    const std::vector<std::vector<std::string>> forms = {
        {"--gather-url", "https://[::1]:1"},
        {"--lf"},
        {"--nested"},
        {"--digest", "sha384", "--kind", "consumer", "--image-bytes", "3000"},
        {"--kind", "enterprise", "--fips", "0"},
    };
    for (const auto& form : forms) {
        const std::string file = Make(form);
        EXPECT_EQ(Verify(file).exitCode, 0) << testing::PrintToString(form);
        std::string bytes = ReadFileBytes(file);
        const std::size_t header = bytes.find("Organization: Tavrin");
        ASSERT_NE(header, std::string::npos);
        bytes[header + 14] = 't';
        WriteFileBytes(file, bytes);
        EXPECT_NE(Verify(file).exitCode, 0) << testing::PrintToString(form);
    }
}

TEST_F(ZelmastheadFiles, UsageErrorsAreExplained) {
    const std::vector<std::vector<std::string>> wrong = {
        {"--out", files_ / "x"},
        {"--root"},
        {"--bogus", "1"},
        {"--out", files_ / "x", "--root", "r", "--root-key", "k", "--kind", "other"},
        {"--out", files_ / "x", "--root", "r", "--root-key", "k", "--operator", "1,a,b"},
    };
    for (const auto& arguments : wrong) {
        auto run = Zelmasthead(arguments);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_NE(run.output.find("usage: zelmasthead"), std::string::npos) << run.output;
    }
    auto missing = Zelmasthead({"--out", files_ / "x", "--root", files_ / "missing.pem",
                                "--root-key", files_ / "missing.key"});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
}

} // namespace
