// Certificates of the test PKI: a spec of every field that tests choose, issued by a key pair
// and certificate (`Identity`) or self-signed.
#pragma once

#include "support/pki/Extension.h"
#include "support/pki/Key.h"
#include "support/pki/Name.h"
#include "support/pki/Serial.h"
#include "support/pki/Time.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;

namespace testing_support::pki {

// Shared: copies name the same certificate.
class Certificate {
public:
    // Takes over `certificate` (up-ref one that stays the caller's).
    explicit Certificate(X509* certificate);
    static Certificate FromPem(std::string_view pem);
    static Certificate FromDer(std::string_view der);

    X509* Get() const { return certificate_.get(); }
    Serial SerialNumber() const;
    std::string Der() const;
    std::string Pem() const;

private:
    std::shared_ptr<X509> certificate_;
};

// All certificates of a PEM text, in order.
std::vector<Certificate> CertificatesFromPem(std::string_view pem);

// A certificate with its key pair: what signs certificates, revocation lists and signatures.
struct Identity {
    Certificate certificate;
    Key key;
};

struct BasicConstraints {
    bool ca = true;
    std::optional<long> pathLength;
    bool critical = true;
};

// The bits of the key usage extension.
enum KeyUsageBit : unsigned {
    DigitalSignature = 1u << 0,
    NonRepudiation = 1u << 1,
    KeyEncipherment = 1u << 2,
    DataEncipherment = 1u << 3,
    KeyAgreement = 1u << 4,
    KeyCertSign = 1u << 5,
    CrlSign = 1u << 6,
    EncipherOnly = 1u << 7,
    DecipherOnly = 1u << 8,
};

struct KeyUsage {
    unsigned bits = 0; // KeyUsageBit values or-ed together
    bool critical = true;
};

struct AltName {
    enum class Kind { Dns, Ip, Email, Uri };
    Kind kind;
    std::string value; // an IP address as text: "127.0.0.1", "::1"
};
inline AltName DnsName(std::string name) {
    return {AltName::Kind::Dns, std::move(name)};
}
inline AltName IpAddress(std::string address) {
    return {AltName::Kind::Ip, std::move(address)};
}

struct CertificateSpec {
    Name subject;
    // By default the issuer's subject (the own subject when self-signed).
    std::optional<Name> issuerName;
    // By default Serial::Random().
    std::optional<Serial> serial;
    Time notBefore = Now() - std::chrono::days(1);
    Time notAfter = Now() + std::chrono::days(3650);
    int version = 3;
    std::optional<BasicConstraints> basicConstraints;
    std::optional<KeyUsage> keyUsage;
    // Short names ("serverAuth", "clientAuth", "emailProtection") or dotted identifiers.
    std::vector<std::string> extendedKeyUsage;
    std::vector<AltName> subjectAltNames;
    // The subject key identifier (of the subject's key) and the authority key identifier (the
    // issuer's subject key identifier, else the identifier of the issuer's key).
    bool keyIdentifiers = true;
    // After the automatic ones; one with the identifier of an automatic one replaces it.
    std::vector<Extension> extensions;
    std::string digest = "sha256";
};

// A CA: basic constraints CA:TRUE (critical), key usage keyCertSign and cRLSign (critical).
CertificateSpec AuthoritySpec(Name subject);
// An end entity: basic constraints CA:FALSE, key usage digitalSignature (critical).
CertificateSpec LeafSpec(Name subject);

Certificate IssueCertificate(const CertificateSpec& spec, const Key& subjectKey,
                             const Identity& issuer);
Certificate SelfSignCertificate(const CertificateSpec& spec, const Key& key);

// A self-signed CA, with a new key or the one given.
Identity MakeRoot(Name subject, KeyType keyType = KeyType::P256);
Identity MakeRoot(Name subject, const Key& key);
// A CA issued by `issuer`, with a new key or the one given.
Identity MakeAuthority(const Identity& issuer, Name subject, KeyType keyType = KeyType::P256);
Identity MakeAuthority(const Identity& issuer, Name subject, const Key& key);
// An end entity issued by `issuer`, with a new key or the one given.
Identity MakeLeaf(const Identity& issuer, Name subject, KeyType keyType = KeyType::P256);
Identity MakeLeaf(const Identity& issuer, Name subject, const Key& key);

} // namespace testing_support::pki
