// The two roots of the masthead trust store (deployment data, crypto/trust/EmbeddedTrustData.h):
// the trusted root, and the root of chains signed with SHA-1, trusted only while "sha1" is an
// allowed signature digest.
#pragma once

#include "crypto/x509/AutoX509.h"

// A new certificate object on every call; CreateX509Failed when the embedded data does not
// decode, a fault of the build.
AutoX509 LoadTrustedRootCertificate();
AutoX509 LoadSHA1TrustedRootCertificate();
