// Trust stores and the verification of a certificate against one.
#pragma once

#include "crypto/OpenSSLHolder.h"

#include <openssl/x509_vfy.h>

using AutoX509Store = OpenSSLHolder<X509_STORE, X509_STORE_free>;
using AutoX509StoreContext = OpenSSLHolder<X509_STORE_CTX, X509_STORE_CTX_free>;

// NewX509_STORE_Failed.
AutoX509Store NewX509Store();
// AddToX509_STORE_Failed. (The library takes a certificate that is already in the store.)
void AddToX509Store(X509_STORE* store, X509* certificate);
bool X509StoreContains(X509_STORE* store, X509* certificate);
void AddToX509StoreIfMissing(X509_STORE* store, X509* certificate);

// Prepares the context (made first when the holder is empty) to verify the certificate against
// the store, with the untrusted certificates (may be null) as candidates for the chain.
// X509_STORE_CTX_init_Failed.
void InitX509StoreContext(AutoX509StoreContext& context, X509_STORE* store, X509* certificate,
                          STACK_OF(X509) * untrusted);
void CleanupX509StoreContext(X509_STORE_CTX* context);
// Builds and checks the chain; a failure throws the X509VerifyError class of the context's
// error code (ThrowX509VerifyError), with nothing left on the error queue.
void VerifyCertificate(X509_STORE_CTX* context);

// The verify callback that lets a chain verify whatever the validity periods of its
// certificates: an error other than "not yet valid" (9) or "expired" (10) still ends it.
int AcceptValidityPeriodErrors(int ok, X509_STORE_CTX* context);
