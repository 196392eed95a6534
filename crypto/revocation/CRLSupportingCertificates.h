// The system's revocation-list extension "ZEL CRL Supporting Certificates": certificates that
// may have issued the list, as a SET OF Certificate under the context-specific tag [1].
#pragma once

#include "crypto/x509/AutoX509Stack.h"
#include "foundation/core/DebuggableException.h"

#include <openssl/x509.h>

// No list was given.
class GetCRLSupportingCertificatesFailed : public DebuggableException {};

// Registers the extension type with the crypto library once per process (thread-safe) and
// returns its NID. AddObjectToOpenSSLTablesFailed, RegisterX509ExtensionType_Failed.
int RegisterCRLSupportingCertificatesExtension();

// The certificates of the list's extension, in their order; an empty stack when the list has
// none, has it twice, or its value does not decode (the list is untrusted input).
// GetCRLSupportingCertificatesFailed for null.
AutoX509Stack GetCRLSupportingCertificates(X509_CRL* list);
