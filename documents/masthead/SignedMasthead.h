// A site masthead read from its file and verified (ReadMastheadFile): its operator list, header
// fields, part locations, the verifier of its signature and its main text. The service takes
// the root server's URL, the FIPS requirement, the allowed digests and the TLS ciphers from it.
#pragma once

#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "documents/masthead/MastheadHeaderSet.h"
#include "documents/masthead/MastheadOperator.h"
#include "documents/masthead/MastheadPartLocator.h"

#include <string>
#include <vector>

struct SignedMasthead {
    std::vector<MastheadOperator> operators;
    MastheadHeaderSet headers;
    MastheadPartLocations partLocations;
    PKCS7SignatureVerifier verifier;
    std::string text;

    // The root server's URL.
    TextRange GatherURL() const noexcept { return headers.gatherURL.Text(); }
    bool RequiresFipsCryptography() const noexcept { return headers.requireFipsCryptography != 0; }
    // For the digest policy; "sha256", "sha1" when the masthead names none.
    const HashAlgorithmNameList& DownloadHashAlgorithms() {
        return headers.DownloadHashAlgorithms();
    }
    const HashAlgorithmNameList& SignatureHashAlgorithms() {
        return headers.SignatureHashAlgorithms();
    }
    // For the TLS cipher list.
    TextRange TLSCiphers() const noexcept { return headers.tlsCiphers.Text(); }
};
