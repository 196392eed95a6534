// The trust data the build embeds: deployment data, taken from the PEM files that the CMake
// inputs ZEL_TRUSTED_ROOTS and ZEL_EQUIVALENT_NAME_CERTIFICATES name (docs/platform.md). Each
// certificate is the base64 text of its DER.
#pragma once

#include <cstddef>

namespace EmbeddedTrustData {

extern const char* const trustedRoot;
extern const char* const sha1TrustedRoot;
// Two per pair, the two issues of one authority certificate one after the other.
extern const char* const equivalentNameCertificates[];
extern const std::size_t equivalentNameCertificateCount;

} // namespace EmbeddedTrustData
