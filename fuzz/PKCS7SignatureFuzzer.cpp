// Signature verification on hostile signed data: the input is a two-byte big-endian content
// length, the content, then DER PKCS7. The signature goes through the whole reading (its
// revocation lists into the store, every signer verified against the content's digests with
// the multiple-signatures check, a certificate-store policy that trusts the signature's own
// self-issued certificates, the revocation check), and every pair of its certificates' names is
// compared. Nothing may crash or leak, a reading must end in a count or NoAuthorizedSignature,
// and no step may leave the crypto library's error queue filled.
#include "crypto/CryptoSetup.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "crypto/pkcs7/PKCS7Signers.h"
#include "crypto/pkcs7/SignatureErrors.h"
#include "crypto/trust/EquivalentNamePairs.h"
#include "crypto/trust/X509NameComparison.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace {

class AnyChainPolicy : public PKCS7SignaturePolicy {
public:
    void AcceptChain(const VerifiedSigner&, const AutoX509Stack&) override {}
};

void RequireEmptyErrorQueue() {
    if (ERR_peek_error() != 0)
        std::abort();
}

void CompareNames(const STACK_OF(X509) * certificates) {
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        for (int j = 0; j < sk_X509_num(certificates); ++j) {
            const X509_NAME* p = X509_get_subject_name(sk_X509_value(certificates, i));
            const X509_NAME* q = X509_get_issuer_name(sk_X509_value(certificates, j));
            const int forth = CompareX509Names(p, q);
            const int back = CompareX509Names(q, p);
            if ((forth > 0) != (back < 0) || (forth == 0) != (back == 0))
                std::abort();
            CompareX509NamesWithEquivalents(p, q);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (InitializeCrypto(false), BuildEquivalentNamePairs(), true);
    static_cast<void>(ready);
    if (size < 2)
        return 0;
    const std::size_t contentLength = std::min<std::size_t>((data[0] << 8) | data[1], size - 2);
    const auto* content = reinterpret_cast<const char*>(data + 2);
    const unsigned char* der = data + 2 + contentLength;
    AutoPKCS7 signature(d2i_PKCS7(nullptr, &der, static_cast<long>(size - 2 - contentLength)));
    ERR_clear_error();
    if (!signature)
        return 0;

    AnyChainPolicy policy;
    STACK_OF(X509)* certificates = PKCS7Certificates(signature.get());
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        X509* certificate = sk_X509_value(certificates, i);
        if (X509_check_issued(certificate, certificate) == X509_V_OK)
            policy.AddTrusted(certificate);
    }
    ERR_clear_error(); // what the harness's own trust choice queued
    CompareNames(certificates);
    RequireEmptyErrorQueue();

    PKCS7SignatureVerifier verifier;
    verifier.AddSignature(std::move(signature));
    RequireEmptyErrorQueue();
    HashSet digests;
    digests.SetAlgorithms({SHA1NID, SHA256NID, SHA512NID});
    digests.Start();
    digests.Receive(TextRange(content, content + contentLength));
    digests.End();
    verifier.Verify(digests);
    RequireEmptyErrorQueue();
    verifier.Authorize(policy);
    RequireEmptyErrorQueue();
    try {
        verifier.CheckAuthorized();
    } catch (const NoAuthorizedSignature&) {
    }
    RequireEmptyErrorQueue();
    return 0;
}
