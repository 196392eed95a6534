// Failures of the crypto library. An OpenSSLError's message is the calling thread's crypto error
// queue, read (and so emptied) when the message is first asked for: code that throws one makes
// no crypto call between the failing call and the throw, and clears the queue before the call
// whose failure it reports, so that no earlier, unrelated error ends up in the message.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"

#include <memory>
#include <string>

class OpenSSLError : public DebuggableException {
public:
    OpenSSLError() = default;
    OpenSSLError(const OpenSSLError& other);
    OpenSSLError& operator=(const OpenSSLError& other);

    // The reason texts of the queued codes joined by "; ", then " (" type name ")"; the type
    // name alone when the queue is empty; then what the failure concerns, when a caller named
    // it, in parentheses. Built at the first call, then returned unchanged.
    const char* what() const noexcept override;
    // The text of `what` in UTF-8.
    TextRange MessageText() const noexcept override;

    // What the failure concerns ("the file \"...\""), for a caller that knows what the library
    // was given: written after the text, before or after it was first asked for.
    void NameSubject(std::string subject);

private:
    mutable std::unique_ptr<std::string> cachedMessage_;
    mutable AutoUString<UTF8> messageText_;
    std::string subject_;
};

// The library's reason text for a queued error code, or "Error reason string is null, code = "
// the code "." and a line feed when it has none.
std::string OpenSSLErrorReasonText(unsigned long code);

// Whether the calling thread's error queue, as a failed call left it, says that FIPS mode refused
// an algorithm or a format: the library's oldest code is an EVP fetch of an unsupported
// algorithm, or the key decoders' "unsupported" with nothing queued beneath it (a key encrypted
// under an MD5-derived key, say; damaged data leaves its parse errors there). Outside FIPS mode
// these codes only mean that no loaded provider offers the algorithm, so the answer is false.
// The queue is left as it is.
bool IsFipsRefusalQueued();

// Use of the crypto library before its set-up.
class OpenSSLNotInitialized : public DebuggableException {};

// One class per failing call, each without a text of its own.
#define ZEL_OPENSSL_ERROR(name, base)                                                              \
    class name : public base {};
ZEL_OPENSSL_ERROR(ZEL_FIPS_mode_set_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(RAND_bytesFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(NewBIOFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(BIOWriteFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(FlushBIOFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(BIO_read_filenameFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(ReadPrivateKeyFailed, OpenSSLError)
// Reading the key failed because the library refuses its format in FIPS mode.
ZEL_OPENSSL_ERROR(DisabledForFIPSReadFailed, ReadPrivateKeyFailed)
ZEL_OPENSSL_ERROR(WritePrivateKeyFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(DuplicatePrivateKey_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(NewDigestBIOFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(EVP_add_digest_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(CreateX509Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(DuplicateX509_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(PEMReadX509Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(PEMWriteX509Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(SerialNumberFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(CreateX509StackFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(PushX509Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(NewX509_STORE_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(AddToX509_STORE_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(X509_STORE_CTX_init_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(InvalidASN1_TIME, OpenSSLError)
ZEL_OPENSSL_ERROR(DuplicateX509AttributeFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(CreateX509AttributeStackFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(X509_ATTRIBUTE_push_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(WriteX509AttributeStackFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(X509AttributeStackWrittenSizeBoundFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(RegisterX509ExtensionType_Failed, OpenSSLError)
ZEL_OPENSSL_ERROR(WrongPKCS7Type, OpenSSLError)
ZEL_OPENSSL_ERROR(PKCS7SignatureVerifyFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(NoTrustedCertificates, OpenSSLError)
ZEL_OPENSSL_ERROR(NewPKCS7MultipleSignaturesAttributeFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(DeserializePKCS7MultipleSignaturesAttributeFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(VerifyMultiSignaturesFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(CreateX509_CRLStackFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(AddX509_CRLFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(RemoveX509_CRLFailed, OpenSSLError)
ZEL_OPENSSL_ERROR(DuplicateX509_CRL_Failed, OpenSSLError)
#undef ZEL_OPENSSL_ERROR
