// Signed messages of any bytes through the signed-message maker (the content to a reader and the
// digests, each signature part decoded into a verifier that checks them at the end) and through
// the unverified multipart/signed splitter. Nothing may crash or leak, only the readers' own
// failures may be thrown (not signed, malformed MIME, a micalg name too long), both readers must
// hand on the same content, the message cut in two must read the same, and no step may leave the
// crypto library's error queue filled.
#include "crypto/CryptoSetup.h"
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/MultipartSignedSplitter.h"
#include "documents/mime/NotASignedMessage.h"
#include "documents/mime/SignedMessageMaker.h"
#include "foundation/encoders/LineFlattener.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/streams/StringReceiver.h"
#include "fuzz/FeedMessage.h"

#include <cstdint>
#include <cstdlib>
#include <openssl/err.h>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

class AnyChainPolicy : public PKCS7SignaturePolicy {
public:
    void AcceptChain(const VerifiedSigner&, const AutoX509Stack&) override {}
};

// What a reader handed on as the content, or how it failed.
struct Reading {
    std::string content;
    std::string failure;
    bool operator==(const Reading&) const = default;
};

// The signed reading, with the number of verified signers or "refused" as its failure.
Reading ReadSigned(TextRange data, std::size_t cut) {
    Reading reading;
    StringReceiver receiver(reading.content);
    LineFlattener flattener;
    flattener.SetTargetKeepingLineEnds(receiver);
    PKCS7SignatureVerifier verifier;
    SignedMessageMaker maker;
    try {
        FeedMessage(maker.SetTargets(flattener, verifier), data, cut);
        AnyChainPolicy policy;
        verifier.Authorize(policy);
        reading.failure = "accepted " + std::to_string(verifier.CheckAuthorized());
    } catch (const NotASignedMessage&) {
        reading.failure = "not signed";
    } catch (const NoAuthorizedSignature&) {
        reading.failure = "refused";
    } catch (const InvalidMIMEData&) {
        reading.failure = "invalid";
    } catch (const DataOverflow&) {
        reading.failure = "overflow";
    }
    Require(ERR_peek_error() == 0);
    return reading;
}

Reading ReadUnverified(TextRange data) {
    Reading reading;
    StringReceiver receiver(reading.content);
    LineFlattener flattener;
    flattener.SetTargetKeepingLineEnds(receiver);
    MultipartSignedSignatureIgnorer ignorer;
    ignorer.SetTarget(flattener);
    MultipartSignedSplitter splitter;
    splitter.SetTarget(ignorer);
    try {
        FeedMessage(splitter, data, data.Length());
    } catch (const NotASignedMessage&) {
        reading.failure = "not signed";
    } catch (const InvalidMIMEData&) {
        reading.failure = "invalid";
    } catch (const DataOverflow&) {
        reading.failure = "overflow";
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (InitializeCrypto(false), true);
    static_cast<void>(ready);
    const TextRange message(reinterpret_cast<const char*>(data),
                            reinterpret_cast<const char*>(data) + size);
    const Reading whole = ReadSigned(message, size);
    Require(ReadSigned(message, size == 0 ? 0 : data[0] % (size + 1)) == whole);
    // The unverified reader fails only where the signed one does (the message's own head); the
    // signed one reads the signature parts' heads too, but only after the content is whole.
    const Reading unverified = ReadUnverified(message);
    if (!unverified.failure.empty())
        Require(whole.failure == unverified.failure);
    else
        Require(whole.content == unverified.content);
    return 0;
}
