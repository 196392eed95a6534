// The multiple-signatures attribute: a signer's signed attribute that names another signature
// of the same signer (by digest and signature algorithm) and the digest of its signed
// attributes, so that the signatures of one signer stand or fall together.
#pragma once

#include "crypto/OpenSSLHolder.h"

#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <set>

// SEQUENCE { bodyHashAlg, signAlg, OCTET STRING { SEQUENCE { algID, hash } } }.
struct MultipleSignaturesAttribute {
    OpenSSLHolder<X509_ALGOR, X509_ALGOR_free> bodyHashAlgorithm;
    OpenSSLHolder<X509_ALGOR, X509_ALGOR_free> signatureAlgorithm;
    OpenSSLHolder<X509_ALGOR, X509_ALGOR_free> hashAlgorithm;
    OpenSSLHolder<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free> hash;
};

// The attribute's first value; DeserializePKCS7MultipleSignaturesAttributeFailed for anything
// else, also for bytes after the last field of the outer SEQUENCE.
MultipleSignaturesAttribute DecodeMultipleSignaturesAttribute(const X509_ATTRIBUTE* attribute);

// Checks each multiple-signatures attribute of the signer whose body digest is one of
// `bodyDigests` (NIDs; others are passed over): the first signer of the signature whose
// certificate's subject is the same name (with equivalents) as the signer's, with the named
// digest and signature algorithms, must have signed attributes (those of this kind left out)
// whose digest is the attribute's hash. VerifyMultiSignaturesFailed otherwise; the decoding and
// encoding failures as they come.
void VerifyMultipleSignatures(const PKCS7* signature, const PKCS7_SIGNER_INFO* signer,
                              const std::set<int>& bodyDigests);
