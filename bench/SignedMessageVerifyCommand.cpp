// Verifies a multipart/signed message file as the service reads a masthead: the file streams in
// 4096-byte chunks through the line, message and multipart stages, the signed content to nothing
// and to its digests, the signatures into the verifier, whose chains must reach the CA given. The
// program side of the whole-command comparison with `openssl smime -verify` (docs/performance.md).
//   SignedMessageVerifyCommand <message> <ca.pem>
#include "crypto/CryptoSetup.h"
#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "crypto/x509/AutoX509.h"
#include "documents/mime/IgnoreLineReceiver.h"
#include "documents/mime/SendAsMessage.h"
#include "documents/mime/SignedMessageMaker.h"

#include <cstdio>
#include <exception>

namespace {

class AnyChainPolicy : public PKCS7SignaturePolicy {
public:
    void AcceptChain(const VerifiedSigner&, const AutoX509Stack&) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: SignedMessageVerifyCommand <message> <ca.pem>\n");
        return 2;
    }
    try {
        InitializeCrypto(false);
        AnyChainPolicy policy;
        policy.AddTrusted(ReadX509FromPEMFile(argv[2]).get());
        PKCS7SignatureVerifier verifier;
        SignedMessageMaker maker;
        SendFileAsMessage(argv[1], maker.SetTargets(IgnoreLineReceiver::Instance(), verifier));
        verifier.Authorize(policy);
        verifier.CheckAuthorized();
        std::fprintf(stderr, "Verification successful\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
