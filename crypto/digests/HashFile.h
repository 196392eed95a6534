// One-call digests of a byte range and of a file.
#pragma once

#include "crypto/digests/OpenSSLHashValue.h"
#include "foundation/files/FileLocation.h"

#include <cstddef>
#include <cstdint>
#include <openssl/types.h>

// The read size of HashFile. Large enough that the reads cost little beside the hashing, which
// with SHA-NI runs near 2 GB/s (docs/performance.md); a fixed buffer, whatever the file's size.
inline constexpr std::size_t HashFileChunkSize = 64 * 1024;

OpenSSLHashValue HashRange(TextRange bytes, const EVP_MD* method);
// The digest of the file from `from` to its end. File errors as for reading (FileIOError).
OpenSSLHashValue HashFile(const FileLocation& location, const EVP_MD* method,
                          std::uint64_t from = 0);
