// The site masthead of the service's tests: where the agent keeps it, and the file itself,
// signed below the build's trusted root (or below a root the program does not trust).
#pragma once

#include "support/masthead/MastheadWriter.h"

#include <string>
#include <vector>

namespace service_tests {

struct MastheadChoice {
    // The root server's URL.
    std::string gatherURL = "https://127.0.0.1:52311/cgi-bin/gather";
    bool fips = false;
    // Signed below a root the program does not trust.
    bool untrustedSigner = false;
    // Further header fields (digest lists, TLS ciphers).
    std::vector<testing_support::masthead::HeaderField> headers;
};

// Records `folder` as the agent's storage folder, where the service finds "RavevoRade.ktvp".
void SetMastheadStorage(const std::string& folder);
// Writes the signed masthead into the storage folder: whole, then renamed into place, since the
// service may read it at any moment.
void WriteMasthead(const std::string& folder, const MastheadChoice& choice);

} // namespace service_tests
