// Signed messages for the tests: a test PKI (root, registrar, signer), multipart/signed messages
// built part by part around the PKI builder's signatures in each transfer encoding, and messages
// signed by the openssl command.
#pragma once

#include "crypto/pkcs7/PKCS7SignaturePolicy.h"
#include "support/pki/Certificate.h"
#include "support/pki/PKCS7Signature.h"

#include <string>
#include <vector>

namespace testing_support {

// Accepts every chain to its trusted root.
class AcceptingPolicy : public PKCS7SignaturePolicy {
public:
    void AcceptChain(const VerifiedSigner&, const AutoX509Stack&) override {}
};

struct TestSigners {
    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    pki::Identity registrar = pki::MakeAuthority(root, pki::CommonName("Registrar"));
    pki::Identity signer = pki::MakeLeaf(registrar, pki::CommonName("Signer"));
    pki::Identity other = pki::MakeLeaf(registrar, pki::CommonName("Other signer"));

    // A detached signature of `content` by `who`, with the registrar's certificate inside.
    pki::PKCS7Signature Sign(const std::string& content, const pki::Identity& who,
                             const std::string& digest = "sha256", bool detached = true) const;
};

// The line ends a message is written with.
enum class LineEnds { LF, CRLF };
std::string WithLineEnds(const std::string& text, LineEnds lineEnds);

// A signature part: `der` in the encoding its Content-Transfer-Encoding names ("" for none), as
// an encoder reads the name (ignoring case and blanks); CR LF line ends (a raw body keeps its
// bytes).
std::string SignaturePart(const std::string& der, const std::string& encoding = "base64",
                          const std::string& contentType = "application/pkcs7-signature");

// A multipart/signed message with CR LF line ends around its parts (the parts as given), with a
// preamble and an epilogue. `headers` replaces the Content-Type line.
std::string MultipartSigned(const std::string& content, const std::vector<std::string>& signatures,
                            const std::string& micalg = "sha-256");
std::string MultipartSignedWithHeader(const std::string& contentTypeLine,
                                      const std::string& content,
                                      const std::vector<std::string>& signatures);

// What `openssl smime -sign` makes of `content` (signed by `who` with the registrar's
// certificate added), with any further arguments.
std::string SignWithOpenSSL(const std::string& content, const pki::Identity& who,
                            const pki::Identity& registrar,
                            const std::vector<std::string>& arguments = {});

} // namespace testing_support
