// The system's own object identifiers, registered with the crypto library once per process so
// that revocation lists can carry the system's extensions, and the registration of extension
// types.
#pragma once

#include "foundation/core/DebuggableException.h"

#include <openssl/types.h>
#include <openssl/x509v3.h>

// The library refused an object.
class AddObjectToOpenSSLTablesFailed : public DebuggableException {};

// Registers the object (which must live as long as the process) unless it is registered
// already, and returns its NID. AddObjectToOpenSSLTablesFailed.
int RegisterCustomObject(const ASN1_OBJECT* object);

// "ZEL Indirect Revocation List", 1.3.6.1.4.1.21299.4.
int GetIndirectRevocationListNID();
// "ZEL CRL Supporting Certificates", 1.3.6.1.4.1.21299.7.
int GetCRLSupportingCertificatesNID();
// The attribute that ties the signatures of one signer together, 1.2.840.113549.1.9.16.2.28:
// OpenSSL 3 knows it as "id-smime-aa-signatureType", and that NID is the one decoded
// attributes carry, so it is used when the library has one; otherwise the identifier is
// registered as "id-smime-aa-multipleSignatures".
int GetMultipleSignaturesAttributeNID();

// Adds the extension type (which must live as long as the process) and returns its NID.
// RegisterX509ExtensionType_Failed.
int RegisterX509ExtensionType(X509V3_EXT_METHOD* method);
