#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Certificate.h"
#include "support/pki/FileBytes.h"

#include <gtest/gtest.h>

namespace {

using testing_support::OpenSSL;
using testing_support::ProgramRun;

ProgramRun Zelpki(const std::vector<std::string>& arguments) {
    return testing_support::RunProgram(ZELPKI_PATH, arguments, {},
                                       testing_support::CapturedOutput::StandardAndErrors);
}

class ZelpkiFiles : public ::testing::Test {
protected:
    testing_support::TemporaryDirectory files;
    std::string operator()(const std::string& name) const { return files / name; }
    // Runs zelpki and expects it to succeed.
    void Make(const std::vector<std::string>& arguments) {
        auto run = Zelpki(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_EQ(run.output, "");
    }
    // The serial of a certificate file in hexadecimal, as openssl shows it.
    std::string Serial(const std::string& certificate) {
        std::string shown = OpenSSL({"x509", "-in", certificate, "-noout", "-serial"}).output;
        const std::string prefix = "serial=";
        if (shown.rfind(prefix, 0) != 0 || shown.back() != '\n')
            return "unexpected: " + shown;
        return shown.substr(prefix.size(), shown.size() - prefix.size() - 1);
    }
    // The root key and certificate, an intermediate CA and a leaf, P-256 and RSA mixed.
    void MakeChain() {
        Make({"key", "--out", (*this)("root.key"), "--type", "rsa2048"});
        Make({"key", "--out", (*this)("ca.key")});
        Make({"key", "--out", (*this)("leaf.key")});
        Make({"cert", "--out", (*this)("root.pem"), "--key", (*this)("root.key"), "--subject",
              "/C=DE/O=Example/CN=Root", "--ca"});
        Make({"cert", "--out", (*this)("ca.pem"), "--key", (*this)("ca.key"), "--subject",
              "/CN:printable=Registrar", "--ca", "--path-length", "0", "--issuer",
              (*this)("root.pem"), "--issuer-key", (*this)("root.key")});
        Make({"cert", "--out", (*this)("leaf.pem"), "--key", (*this)("leaf.key"), "--subject",
              "/CN=localhost/name=Server:localhost", "--issuer", (*this)("ca.pem"), "--issuer-key",
              (*this)("ca.key"), "--san", "DNS:localhost,IP:127.0.0.1", "--extended-key-usage",
              "serverAuth,emailProtection", "--key-usage", "digitalSignature,keyEncipherment",
              "--serial", "0102030405"});
    }
};

TEST_F(ZelpkiFiles, KeysOfEachType) {
    for (const char* type : {"p256", "rsa2048"}) {
        Make({"key", "--out", (*this)("key.pem"), "--type", type});
        auto run = OpenSSL({"pkey", "-in", (*this)("key.pem"), "-noout", "-text"});
        EXPECT_NE(run.output.find(std::string(type) == "p256" ? "(256 bit" : "(2048 bit"),
                  std::string::npos)
            << run.output;
    }
}

TEST_F(ZelpkiFiles, CertificatesChainAsOpenSSLChecksThem) {
    MakeChain();
    auto run = OpenSSL({"verify", "-CAfile", (*this)("root.pem"), "-untrusted", (*this)("ca.pem"),
                        "-purpose", "sslserver", "-verify_ip", "127.0.0.1", (*this)("leaf.pem")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Serial((*this)("leaf.pem")), "0102030405");
    auto text = OpenSSL({"x509", "-in", (*this)("ca.pem"), "-noout", "-subject", "-ext",
                         "basicConstraints", "-nameopt", "RFC2253,show_type"})
                    .output;
    EXPECT_NE(text.find("subject=CN=PRINTABLESTRING:Registrar"), std::string::npos) << text;
    EXPECT_NE(text.find("CA:TRUE, pathlen:0"), std::string::npos) << text;
}

TEST_F(ZelpkiFiles, ValidityAndExtensionsFromTheCommandLine) {
    MakeChain();
    struct Case {
        std::vector<std::string> options;
        const char* verdict;
    };
    const Case cases[] = {
        {{"--not-before", "-10d", "--not-after", "-1d"}, "certificate has expired"},
        {{"--not-before", "+1h", "--not-after", "+2d"}, "certificate is not yet valid"},
        {{"--not-before", "20200101000000Z", "--not-after", "491231235959Z"}, ": OK"},
        {{"--extension", "1.3.6.1.4.1.21299.80:critical:0500"}, "unhandled critical extension"},
        {{"--extension", "1.3.6.1.4.1.21299.80:plain:0500"}, ": OK"},
        {{"--issuer-name", "/CN=Nobody"}, "unable to get local issuer certificate"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"cert",
                                              "--out",
                                              (*this)("other.pem"),
                                              "--key",
                                              (*this)("leaf.key"),
                                              "--subject",
                                              "/CN=Other",
                                              "--issuer",
                                              (*this)("root.pem"),
                                              "--issuer-key",
                                              (*this)("root.key")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Make(arguments);
        auto run = OpenSSL({"verify", "-CAfile", (*this)("root.pem"), (*this)("other.pem")});
        EXPECT_NE(run.output.find(c.verdict), std::string::npos) << c.options[0] << run.output;
    }
}

TEST_F(ZelpkiFiles, RevocationListsRevokeTheListedSerials) {
    MakeChain();
    Make({"crl", "--out", (*this)("ca.crl"), "--issuer", (*this)("ca.pem"), "--issuer-key",
          (*this)("ca.key"), "--revoke", "0102030405", "--revoke", "ff", "--number", "2",
          "--last-update", "-1h", "--next-update", "+7d"});
    Make({"crl", "--out", (*this)("root.crl"), "--issuer", (*this)("root.pem"), "--issuer-key",
          (*this)("root.key")});
    auto run = OpenSSL({"verify", "-crl_check_all", "-CAfile", (*this)("root.pem"), "-untrusted",
                        (*this)("ca.pem"), "-CRLfile", (*this)("ca.crl"), "-CRLfile",
                        (*this)("root.crl"), (*this)("leaf.pem")});
    EXPECT_NE(run.output.find("certificate revoked"), std::string::npos) << run.output;
    auto text = OpenSSL({"crl", "-in", (*this)("ca.crl"), "-noout", "-text"}).output;
    EXPECT_NE(text.find("Serial Number: FF"), std::string::npos) << text;
    EXPECT_NE(text.find("X509v3 CRL Number: \n                2"), std::string::npos) << text;
}

TEST_F(ZelpkiFiles, SignaturesVerifyWithOpenSSL) {
    MakeChain();
    Make({"crl", "--out", (*this)("ca.crl"), "--issuer", (*this)("ca.pem"), "--issuer-key",
          (*this)("ca.key")});
    files.Put("content", "signed bytes\n");
    for (bool pem : {false, true}) {
        std::vector<std::string> arguments = {"sign",
                                              "--out",
                                              (*this)("signature"),
                                              "--content",
                                              (*this)("content"),
                                              "--signer",
                                              (*this)("leaf.pem"),
                                              "--signer-key",
                                              (*this)("leaf.key"),
                                              "--digest",
                                              "sha1",
                                              "--certificate",
                                              (*this)("ca.pem"),
                                              "--crl",
                                              (*this)("ca.crl")};
        if (pem)
            arguments.push_back("--pem");
        Make(arguments);
        auto run = OpenSSL({"smime", "-verify", "-binary", "-inform", pem ? "PEM" : "DER", "-in",
                            (*this)("signature"), "-content", (*this)("content"), "-CAfile",
                            (*this)("root.pem"), "-purpose", "any", "-out", "/dev/null"});
        EXPECT_EQ(run.output, "Verification successful\n");
    }
    // The chain certificate and the list are inside.
    auto inside = OpenSSL({"pkcs7", "-in", (*this)("signature"), "-print_certs"}).output;
    EXPECT_NE(inside.find("subject=CN = Registrar"), std::string::npos) << inside;
    EXPECT_NE(inside.find("-----BEGIN X509 CRL-----"), std::string::npos) << inside;
}

TEST_F(ZelpkiFiles, TlsSetForTheLocalServers) {
    Make({"tls", "--out-dir", files.Path()});
    for (const char* name :
         {"ca.pem", "ca.key", "server.pem", "server.key", "client.pem", "client.key"})
        EXPECT_FALSE(testing_support::pki::ReadFileBytes((*this)(name)).empty()) << name;
    auto run = OpenSSL({"verify", "-CAfile", (*this)("ca.pem"), "-purpose", "sslserver",
                        "-verify_ip", "127.0.0.1", (*this)("server.pem")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(Zelpki, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{}, 2, "usage:"},
        {{"frobnicate"}, 2, "usage:"},
        {{"key"}, 2, "--out is required"},
        {{"key", "--out"}, 2, "--out needs a value"},
        {{"key", "--size", "1"}, 2, "unexpected argument --size"},
        {{"key", "--out", "/nonexistent/dir/key.pem"}, 1, "cannot write /nonexistent/dir/key.pem"},
        {{"key", "--out", "/dev/null", "--type", "dsa"}, 1, "unknown key type"},
        {{"cert", "--out", "/dev/null", "--key", "/nonexistent", "--subject", "/CN=x"},
         1,
         "cannot read /nonexistent"},
        {{"cert", "--out", "/dev/null", "--subject", "CN=x", "--key", "/dev/null"},
         1,
         "a name starts with"},
        {{"cert", "--out", "/dev/null", "--subject", "/CN=x", "--serial", "xyz"},
         2,
         "not hexadecimal: xyz"},
        {{"cert", "--out", "/dev/null", "--subject", "/CN=x", "--not-after", "+3y"},
         2,
         "not a time offset: +3y"},
        {{"cert", "--out", "/dev/null", "--subject", "/CN=x", "--san", "mail:x"},
         2,
         "not a subject alternative name: mail:x"},
        {{"cert", "--out", "/dev/null", "--subject", "/CN=x", "--extension", "1.2.3:sometimes:05"},
         2,
         "not an extension"},
        {{"cert", "--out", "/dev/null", "--subject", "/CN=x", "--key-usage", "everything"},
         2,
         "unknown key usage everything"},
    };
    for (const auto& c : cases) {
        auto run = Zelpki(c.arguments);
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << shown << ": " << run.output;
    }
}

} // namespace
