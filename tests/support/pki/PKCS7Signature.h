// PKCS7 signed-data signatures of the test PKI, detached by default: one or more signers, each
// with its digest and signed attributes (the multiple-signatures attribute among them),
// embedded certificates and revocation lists as chosen.
#pragma once

#include "support/pki/Certificate.h"
#include "support/pki/RevocationList.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct pkcs7_st PKCS7;

namespace testing_support::pki {

// The signed attribute that ties the signatures of one signer together.
inline constexpr const char kMultipleSignaturesOid[] = "1.2.840.113549.1.9.16.2.28";

// One signed attribute: its type and the DER of each of its values.
struct Attribute {
    std::string oid;
    std::vector<std::string> derValues;
};

// A multiple-signatures attribute naming another signer (or the same one) of the signature:
// SEQUENCE { bodyHashAlg, signAlg, OCTET STRING { SEQUENCE { algID, hash } } }, where hash is the
// algID digest of the named signer's signed attributes (DER SET OF, without its
// multiple-signatures attributes).
struct MultipleSignaturesReference {
    std::size_t signer = 0; // index into PKCS7SignatureSpec::signers
    std::string attributesDigest = "sha256";
    // By default the named signer's digest algorithm.
    std::optional<std::string> bodyDigest;
    // By default the named signer's signature algorithm; otherwise this identifier with NULL
    // parameters.
    std::optional<std::string> signatureAlgorithm;
    bool corruptHash = false;
};

struct SignerSpec {
    Identity identity;
    std::string digest = "sha256";
    // contentType, signingTime and messageDigest; without them the signature covers the
    // content itself (unless extra attributes are given).
    bool standardAttributes = true;
    std::vector<Attribute> extraAttributes;
    std::vector<MultipleSignaturesReference> multipleSignatures;
    // Embeds the signer's certificate (once, however many signers share it).
    bool includeCertificate = true;
    // Flips a bit of the signature value after signing.
    bool corruptSignature = false;
};

// The encoding puts signers, certificates, lists and each signer's attributes in DER order
// (they are SET OFs): the signature read back may hold them in another order than given.
struct PKCS7SignatureSpec {
    std::vector<SignerSpec> signers;
    // Embedded after the signers' own (chain certificates, unrelated ones).
    std::vector<Certificate> certificates;
    std::vector<RevocationList> revocationLists;
    // Without the content (the usual form) or with it inside.
    bool detached = true;
};

// Shared: copies name the same object.
class PKCS7Signature {
public:
    // Takes ownership of `signature`.
    explicit PKCS7Signature(PKCS7* signature);
    static PKCS7Signature FromDer(std::string_view der);

    PKCS7* Get() const { return signature_.get(); }
    std::string Der() const;
    // "-----BEGIN PKCS7-----".
    std::string Pem() const;

private:
    std::shared_ptr<PKCS7> signature_;
};

PKCS7Signature SignPKCS7(std::string_view content, const PKCS7SignatureSpec& spec);

// A signature of one signer with the defaults.
PKCS7Signature SignPKCS7(std::string_view content, const Identity& signer,
                         std::string_view digest = "sha256");

} // namespace testing_support::pki
