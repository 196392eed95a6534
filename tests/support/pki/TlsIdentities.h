// The certificates of a TLS test: a CA, a server certificate for 127.0.0.1 and localhost, and a
// client certificate, all issued by that CA.
#pragma once

#include "support/pki/Certificate.h"

#include <string>

namespace testing_support::pki {

struct TlsIdentities {
    Identity ca;     // CN "ZEL Test TLS CA"
    Identity server; // CN "localhost"; DNS localhost, IP 127.0.0.1; serverAuth
    Identity client; // CN "ZEL Test Client"; clientAuth
};

TlsIdentities MakeTlsIdentities(KeyType keyType = KeyType::P256);

// Writes ca.pem, ca.key, server.pem, server.key, client.pem and client.key into `directory`
// (which must exist); keys as unencrypted PKCS#8. Throws PkiError.
void WriteTlsFiles(const TlsIdentities& identities, const std::string& directory);

} // namespace testing_support::pki
