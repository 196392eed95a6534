#include "support/pki/TrustDataFiles.h"

#include "support/pki/Certificate.h"
#include "support/pki/FileBytes.h"

namespace testing_support::pki {

namespace {

void WriteIdentity(const std::string& directory, const std::string& name,
                   const Certificate& certificate, const Key& key) {
    WriteFileBytes(directory + "/" + name + ".pem", certificate.Pem());
    WriteFileBytes(directory + "/" + name + ".key", key.PrivatePem());
}

void WriteRoot(const std::string& directory, const std::string& name, const char* subject,
               KeyType keyType, const char* digest) {
    Key key = Key::Generate(keyType);
    CertificateSpec spec = AuthoritySpec(ParseName(subject));
    spec.digest = digest;
    WriteIdentity(directory, name, SelfSignCertificate(spec, key), key);
}

void WriteEquivalentPair(const std::string& directory, int index) {
    const std::string n = std::to_string(index);
    Key key = Key::Generate();
    CertificateSpec first = AuthoritySpec(
        ParseName("/C=US/O:printable=ZEL Test Authority/OU:printable=Site Registration"
                  "/CN:printable=ZEL Test Registrar " +
                  n));
    first.serial = Serial::Of(0x5000 + static_cast<unsigned>(index));
    first.notBefore = Seconds(std::chrono::seconds(1577836800)); // 2020-01-01
    first.notAfter = Seconds(std::chrono::seconds(1893456000));  // 2030-01-01
    CertificateSpec second = first;
    second.subject = ParseName("/C=US/O:printable=ZEL Test Authority, Inc."
                               "/OU:printable=Site Registration Services"
                               "/CN:printable=ZEL Test Registrar " +
                               n + " (Reissued)");
    second.notAfter = Seconds(std::chrono::seconds(2208988800)); // 2040-01-01
    const std::string prefix = directory + "/equivalent-" + n;
    WriteFileBytes(prefix + "-first.pem", SelfSignCertificate(first, key).Pem());
    WriteFileBytes(prefix + "-second.pem", SelfSignCertificate(second, key).Pem());
    WriteFileBytes(prefix + ".key", key.PrivatePem());
}

} // namespace

void WriteTrustDataFiles(const std::string& directory) {
    WriteRoot(directory, "trusted-root", "/C=US/O=ZEL Test/CN=ZEL Test Trusted Root",
              KeyType::Rsa4096, "sha256");
    WriteRoot(directory, "sha1-trusted-root", "/C=US/O=ZEL Test/CN=ZEL Test SHA-1 Trusted Root",
              KeyType::Rsa2048, "sha1");
    for (int index = 1; index <= kEquivalentNamePairCount; ++index)
        WriteEquivalentPair(directory, index);
}

} // namespace testing_support::pki
