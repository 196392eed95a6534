#include "support/pki/KeyIdentifiers.h"

#include "support/pki/OpenSSLHandles.h"

namespace testing_support::pki::detail {

std::string IssuerKeyIdentifier(const Identity& issuer) {
    if (const ASN1_OCTET_STRING* declared = X509_get0_subject_key_id(issuer.certificate.Get()))
        return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(declared)),
                           static_cast<std::size_t>(ASN1_STRING_length(declared)));
    return issuer.key.Identifier();
}

X509_EXTENSION* AuthorityKeyIdentifierExtension(std::string_view keyIdentifier) {
    Holder<AUTHORITY_KEYID, AUTHORITY_KEYID_free> value(
        Check(AUTHORITY_KEYID_new(), "making an authority key identifier"));
    value->keyid = MakeOctetString(keyIdentifier).release();
    return X509V3_EXT_i2d(NID_authority_key_identifier, 0, value.get());
}

} // namespace testing_support::pki::detail
