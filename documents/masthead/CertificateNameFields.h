// The fields a masthead certificate carries in its subject name: entries of type "name" (NID 173)
// holding a prefix and a value, such as "GatherURL:https://host:port".
#pragma once

#include "foundation/core/TextRange.h"

#include <openssl/x509.h>

inline constexpr char GatherURLNameField[] = "GatherURL:";
inline constexpr char ServerNameField[] = "Server:";
inline constexpr char SitenameNameField[] = "Sitename:";

// The bytes after the prefix of the first subject "name" entry (in subject order) that begins
// with it, valid while the certificate lives; empty without such an entry or certificate.
TextRange GetCertificateNameField(const X509* certificate, TextRange prefix);

inline TextRange GetCertificateGatherURL(const X509* certificate) {
    return GetCertificateNameField(certificate, GatherURLNameField);
}
inline TextRange GetCertificateServer(const X509* certificate) {
    return GetCertificateNameField(certificate, ServerNameField);
}
inline TextRange GetCertificateSitename(const X509* certificate) {
    return GetCertificateNameField(certificate, SitenameNameField);
}
