// One-call digests of a byte range and of a file.
#pragma once

#include "crypto/digests/OpenSSLHashValue.h"
#include "foundation/files/FileLocation.h"

#include <cstddef>
#include <cstdint>
#include <openssl/types.h>

// The read size of HashFile: one buffer, whatever the file's size. With SHA-NI the hashing runs
// near 1.5 GB/s here, and 4 KiB reads cost a quarter of that; 1 MiB reads cost least
// (docs/performance.md).
inline constexpr std::size_t HashFileChunkSize = 1024 * 1024;

OpenSSLHashValue HashRange(TextRange bytes, const EVP_MD* method);
// The digest of the file from `from` to its end. File errors as for reading (FileIOError).
OpenSSLHashValue HashFile(const FileLocation& location, const EVP_MD* method,
                          std::uint64_t from = 0);
