// Reads and verifies a masthead file as the service does (ReadMastheadFile, action-site
// signers, the build's embedded trusted roots) and says so as `openssl smime -verify` does: the
// program side of the whole-command comparison with it (docs/performance.md).
//   ReadMastheadFileCommand <file>
#include "crypto/CryptoSetup.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/masthead/ReadMastheadFile.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ReadMastheadFileCommand <file>\n");
        return 2;
    }
    try {
        InitializeCrypto(false);
        SignedMasthead masthead;
        ReadMastheadFile(masthead, argv[1], MastheadSignerKind::ActionSites);
        std::fprintf(stderr, "Verification successful\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
