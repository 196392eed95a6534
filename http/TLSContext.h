// Prepares libcurl's TLS context for one connection from the request settings: the verify
// hook, the client certificate with its key and chain, the trusted certificate, the protocol
// floor and the process's cipher list. A piece the TLS library refuses fails the connection
// with that piece's error, so a request never goes ahead with other ciphers or without its
// client certificate.
#pragma once

#include "crypto/OpenSSLError.h"
#include "http/HTTPRequestSettings.h"

#include <openssl/ssl.h>

#define ZEL_TLS_CONTEXT_ERROR(name)                                                                \
    class name : public OpenSSLError {};
ZEL_TLS_CONTEXT_ERROR(SSL_CTX_use_certificateFailed)
ZEL_TLS_CONTEXT_ERROR(SSL_CTX_use_PrivateKeyFailed)
ZEL_TLS_CONTEXT_ERROR(SSL_CTX_add_extra_chain_certFailed)
ZEL_TLS_CONTEXT_ERROR(SSL_CTX_set_min_proto_versionFailed)
ZEL_TLS_CONTEXT_ERROR(SSL_CTX_set_cipher_listFailed)
#undef ZEL_TLS_CONTEXT_ERROR

void ConfigureTLSContext(const HTTPRequestSettings& settings, SSL_CTX* context);

// The chain verification handed to the TLS library when the settings have a verifyCallback:
// 1 when it accepts, 0 when it refuses or throws.
int VerifyCallbackTrampoline(X509_STORE_CTX* storeContext, void* settings);
