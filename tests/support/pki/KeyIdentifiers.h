// The key identifiers that tie a certificate or revocation list to its issuer.
#pragma once

#include "support/pki/Certificate.h"

#include <string>
#include <string_view>

namespace testing_support::pki::detail {

// The subject key identifier the issuer's certificate declares, else its key's identifier.
std::string IssuerKeyIdentifier(const Identity& issuer);
// An authority key identifier extension holding only the key identifier (null on failure).
X509_EXTENSION* AuthorityKeyIdentifierExtension(std::string_view keyIdentifier);

} // namespace testing_support::pki::detail
