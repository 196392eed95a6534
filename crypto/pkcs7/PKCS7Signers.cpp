#include "crypto/pkcs7/PKCS7Signers.h"

bool IsSignerCertificate(X509* certificate, const PKCS7_SIGNER_INFO* signer) {
    const PKCS7_ISSUER_AND_SERIAL* issuerAndSerial = signer->issuer_and_serial;
    return X509_NAME_cmp(X509_get_issuer_name(certificate), issuerAndSerial->issuer) == 0 &&
           ASN1_INTEGER_cmp(X509_get0_serialNumber(certificate), issuerAndSerial->serial) == 0;
}

X509* FindSignerCertificate(const STACK_OF(X509) * certificates, const PKCS7_SIGNER_INFO* signer) {
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        X509* certificate = sk_X509_value(certificates, i);
        if (certificate != nullptr && IsSignerCertificate(certificate, signer))
            return certificate;
    }
    return nullptr;
}

STACK_OF(X509) * PKCS7Certificates(const PKCS7* signature) {
    return PKCS7_type_is_signed(signature) && signature->d.sign != nullptr ? signature->d.sign->cert
                                                                           : nullptr;
}

int AlgorithmNID(const X509_ALGOR* algorithm) {
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    return OBJ_obj2nid(object);
}
