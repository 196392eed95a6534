// The signers of PKCS7 signed data and the certificates that belong to them.
#pragma once

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

// Whether the certificate has the signer's issuer name and serial number.
bool IsSignerCertificate(X509* certificate, const PKCS7_SIGNER_INFO* signer);
// The first of the certificates that is the signer's, or null.
X509* FindSignerCertificate(const STACK_OF(X509) * certificates, const PKCS7_SIGNER_INFO* signer);
// The certificates that signed data carries (null when it carries none).
STACK_OF(X509) * PKCS7Certificates(const PKCS7* signature);
// The NID of an algorithm identifier's object.
int AlgorithmNID(const X509_ALGOR* algorithm);
