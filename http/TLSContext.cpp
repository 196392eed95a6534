#include "http/TLSContext.h"

#include "crypto/tls/TLSCipherList.h"
#include "crypto/x509/AutoX509.h"
#include "crypto/x509/X509Store.h"

namespace {

// Runs a call of the TLS library on an empty error queue and throws Failure, whose message is
// then that call's reasons, when it reports failure.
template <typename Failure, typename Call>
void CheckTLSCall(Call&& call) {
    ERR_clear_error();
    if (call() != 1)
        throw Failure();
}

} // namespace

int VerifyCallbackTrampoline(X509_STORE_CTX* storeContext, void* settings) {
    try {
        const auto& requestSettings = *static_cast<const HTTPRequestSettings*>(settings);
        return requestSettings.verifyCallback(storeContext, requestSettings.verifyCallbackData) ? 1
                                                                                                : 0;
    } catch (...) {
        return 0;
    }
}

void ConfigureTLSContext(const HTTPRequestSettings& settings, SSL_CTX* context) {
    if (settings.verifyCallback != nullptr)
        SSL_CTX_set_cert_verify_callback(context, VerifyCallbackTrampoline,
                                         const_cast<HTTPRequestSettings*>(&settings));
    else
        SSL_CTX_set_cert_verify_callback(context, nullptr, nullptr);

    // A chain certificate without a client certificate and key is not used.
    if (settings.clientCertificate != nullptr && settings.privateKey != nullptr) {
        CheckTLSCall<SSL_CTX_use_certificateFailed>(
            [&] { return SSL_CTX_use_certificate(context, settings.clientCertificate); });
        CheckTLSCall<SSL_CTX_use_PrivateKeyFailed>(
            [&] { return SSL_CTX_use_PrivateKey(context, settings.privateKey); });
        if (settings.extraChainCertificate != nullptr) {
            AutoX509 chain = DuplicateX509(settings.extraChainCertificate);
            CheckTLSCall<SSL_CTX_add_extra_chain_certFailed>(
                [&] { return SSL_CTX_add_extra_chain_cert(context, chain.get()) == 1 ? 1 : 0; });
            static_cast<void>(chain.release()); // the context owns it now
        }
    }

    if (settings.trustedCertificate != nullptr)
        AddToX509StoreIfMissing(SSL_CTX_get_cert_store(context), settings.trustedCertificate);

    CheckTLSCall<SSL_CTX_set_min_proto_versionFailed>([&] {
        return SSL_CTX_set_min_proto_version(context,
                                             settings.requireTLS12 ? TLS1_2_VERSION : TLS1_VERSION);
    });

    const std::string ciphers = GetTLSCipherList();
    CheckTLSCall<SSL_CTX_set_cipher_listFailed>(
        [&] { return SSL_CTX_set_cipher_list(context, ciphers.c_str()); });
}
