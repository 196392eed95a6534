// The test trust data of the build: the roots and the equivalent-name pairs that the product
// embeds unless a deployment names its own (ZEL_TRUSTED_ROOTS, ZEL_EQUIVALENT_NAME_CERTIFICATES),
// with their keys, so that tests can sign chains that lead to them.
#pragma once

#include <string>

namespace testing_support::pki {

// Writes into `directory` (which must exist):
// - trusted-root.pem/.key: RSA 4096, sha256WithRSAEncryption, CN "ZEL Test Trusted Root";
// - sha1-trusted-root.pem/.key: RSA 2048, sha1WithRSAEncryption, CN "ZEL Test SHA-1 Trusted Root";
// - equivalent-N-first.pem, equivalent-N-second.pem, equivalent-N.key for N = 1 to 4: two
//   issues of one CA certificate (same key, serial and start of validity, another end of
//   validity, differently worded PrintableString names).
// Throws PkiError.
void WriteTrustDataFiles(const std::string& directory);

inline constexpr int kEquivalentNamePairCount = 4;

} // namespace testing_support::pki
