#include "support/pki/TlsIdentities.h"

#include "support/pki/FileBytes.h"

namespace testing_support::pki {

namespace {

Identity MakeTlsLeaf(const Identity& ca, Name subject, std::string purpose,
                     std::vector<AltName> altNames, KeyType keyType) {
    Key key = Key::Generate(keyType);
    CertificateSpec spec = LeafSpec(std::move(subject));
    // RSA key exchange, where a peer still offers it, needs keyEncipherment too.
    if (keyType != KeyType::P256)
        spec.keyUsage->bits |= KeyEncipherment;
    spec.extendedKeyUsage = {std::move(purpose)};
    spec.subjectAltNames = std::move(altNames);
    return {IssueCertificate(spec, key, ca), key};
}

} // namespace

TlsIdentities MakeTlsIdentities(KeyType keyType) {
    Identity ca = MakeRoot(CommonName("ZEL Test TLS CA"), keyType);
    Identity server = MakeTlsLeaf(ca, CommonName("localhost"), "serverAuth",
                                  {DnsName("localhost"), IpAddress("127.0.0.1")}, keyType);
    Identity client = MakeTlsLeaf(ca, CommonName("ZEL Test Client"), "clientAuth", {}, keyType);
    return {ca, server, client};
}

void WriteTlsFiles(const TlsIdentities& identities, const std::string& directory) {
    const std::pair<const char*, const Identity*> files[] = {
        {"ca", &identities.ca}, {"server", &identities.server}, {"client", &identities.client}};
    for (const auto& [name, identity] : files) {
        WriteFileBytes(directory + "/" + name + ".pem", identity->certificate.Pem());
        WriteFileBytes(directory + "/" + name + ".key", identity->key.PrivatePem());
    }
}

} // namespace testing_support::pki
