// Whole files in and out, for the PEM and DER files that fixtures and tools exchange.
#pragma once

#include <string>

namespace testing_support::pki {

// Writes `bytes` to `path`, replacing it; throws PkiError.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The bytes of `path`; throws PkiError.
std::string ReadFileBytes(const std::string& path);

} // namespace testing_support::pki
