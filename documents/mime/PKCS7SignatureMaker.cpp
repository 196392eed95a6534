#include "documents/mime/PKCS7SignatureMaker.h"

#include <openssl/err.h>

void PKCS7SignatureMaker::Start() {
    bytes_.reset();
    bytes_ = NewBIO(BIO_s_mem());
}

void PKCS7SignatureMaker::Receive(TextRange bytes) {
    WriteToBIO(bytes_.get(), bytes);
}

void PKCS7SignatureMaker::End() {
    const AutoBIO bytes = std::move(bytes_);
    if (!bytes)
        return;
    AutoPKCS7 signature(d2i_PKCS7_bio(bytes.get(), nullptr));
    if (!signature) {
        // Not a signature: nothing to report, and nothing may stay queued for the next failure.
        ERR_clear_error();
        return;
    }
    target_->AddSignature(std::move(signature));
}
