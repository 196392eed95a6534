#include "documents/masthead/CertificateNameFields.h"

#include <openssl/objects.h>

TextRange GetCertificateNameField(const X509* certificate, TextRange prefix) {
    if (certificate == nullptr)
        return {};
    const X509_NAME* subject = X509_get_subject_name(certificate);
    for (int index = X509_NAME_get_index_by_NID(subject, NID_name, -1); index >= 0;
         index = X509_NAME_get_index_by_NID(subject, NID_name, index)) {
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        const auto* bytes = reinterpret_cast<const char*>(ASN1_STRING_get0_data(data));
        const TextRange text(bytes, bytes + ASN1_STRING_length(data));
        if (text.View().starts_with(prefix.View()))
            return TextRange(text.begin + prefix.Length(), text.end);
    }
    return {};
}
