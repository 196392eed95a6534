// The service's client certificate set in <install>\"cert" (service/InstallationPaths.h), which
// authenticates it to the root server: "auth_cert.crt", "ca.crt" and "auth_key.key", each file
// one PEM object, the key without a password.
#pragma once

#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"

struct ClientCertificateSet {
    AutoX509 certificate;
    AutoX509 caCertificate;
    AutoPrivateKey privateKey;
};

// Read in that order; the first file that is missing, unreadable or not PEM throws its error,
// which names the file (the crypto library's failures after their own text).
ClientCertificateSet ReadClientCertificateSet();
