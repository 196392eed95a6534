#include "crypto/trust/TrustedRoots.h"

#include "crypto/trust/Base64Certificate.h"
#include "crypto/trust/EmbeddedTrustData.h"

AutoX509 LoadTrustedRootCertificate() {
    return DecodeBase64Certificate(EmbeddedTrustData::trustedRoot);
}

AutoX509 LoadSHA1TrustedRootCertificate() {
    return DecodeBase64Certificate(EmbeddedTrustData::sha1TrustedRoot);
}
