// Prints a file's digest as sha256sum does ("<hex>  <file>"), through HashFile: the program side
// of the whole-command comparison with sha256sum and openssl dgst (docs/performance.md).
//   HashFileCommand <sha1|sha256|sha512|...> <file>
#include "crypto/CryptoSetup.h"
#include "crypto/digests/DigestRegistry.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/digests/HashFile.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: HashFileCommand <algorithm> <file>\n");
        return 2;
    }
    try {
        InitializeCrypto(false);
        const OpenSSLHashValue value = HashFile(argv[2], GetDigestByNID(HashAlgorithmNID(argv[1])));
        std::printf("%s  %s\n", value.ToHex().c_str(), argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
