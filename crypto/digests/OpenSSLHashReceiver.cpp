#include "crypto/digests/OpenSSLHashReceiver.h"

#include "crypto/OpenSSLError.h"
#include "crypto/digests/DigestRegistry.h"

#include <openssl/err.h>
#include <openssl/evp.h>

void OpenSSLHashReceiver::SetAlgorithm(int nid) {
    method_ = GetDigestByNID(nid);
    value_ = OpenSSLHashValue();
}

void OpenSSLHashReceiver::Start() {
    AutoBIO digest = NewBIO(BIO_f_md());
    ERR_clear_error();
    if (BIO_set_md(digest.get(), method_) <= 0)
        throw NewDigestBIOFailed();
    AutoBIO sink = NewBIO(BIO_s_null());
    chain_.reset(BIO_push(digest.release(), sink.release()));
    value_ = OpenSSLHashValue();
}

void OpenSSLHashReceiver::Receive(TextRange bytes) {
    WriteToBIO(chain_.get(), bytes);
    value_ = OpenSSLHashValue();
}

void OpenSSLHashReceiver::End() {
    FlushBIO(chain_.get());
    value_ = OpenSSLHashValue();
}

OpenSSLHashValue OpenSSLHashReceiver::Value() {
    if (!value_.IsEmpty() && value_.HasAlgorithm())
        return value_;
    const int nid = method_ != nullptr ? EVP_MD_get_type(method_) : 0;
    value_ = OpenSSLHashValue(nid);
    if (!chain_)
        return value_;
    char digest[OpenSSLHashValue::MaximumLength];
    const int length = BIO_gets(chain_.get(), digest, sizeof digest);
    if (length > 0)
        value_ = OpenSSLHashValue(TextRange(digest, digest + length), nid);
    return value_;
}
