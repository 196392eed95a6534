// Signs mastheads for tests and the demo: the chain of a kind of masthead signer below a root
// (registrar, site certificate with its name fields, and for a consumer chain of four a signer
// below the site certificate), detached PKCS7 signatures over the masthead message, and the
// whole signed masthead file.
#pragma once

#include "support/masthead/MastheadWriter.h"
#include "support/pki/Certificate.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support::masthead {

enum class MastheadSignerKind { Consumer, Enterprise, ActionSite, ActionSiteEvaluation };

struct MastheadChainSpec {
    MastheadSignerKind kind = MastheadSignerKind::ActionSite;
    // By default the kind's registrar: "Site Registration", "DezidudoveDizo Registrar: Test",
    // "RavevoRade Registrar: Test" or "RavevoRade RegistrarEval: Test".
    std::optional<std::string> registrarCommonName;
    // The site certificate's "name" entries ("GatherURL:", "Server:", "Sitename:"), each left
    // out when empty, and its organization (none when empty).
    std::string gatherURL;
    std::string server;
    std::string siteName;
    std::string organization = "Tavrin Test Site";
    // By default a random serial.
    std::optional<pki::Serial> siteSerial;
    // Adds a signing certificate below the site certificate (a chain of four).
    bool signerBelowSite = false;
    // Without it the root issues the site certificate (a chain of two).
    bool withRegistrar = true;
};

// The certificates below the root, leaf (the signer) first.
struct MastheadSigner {
    std::vector<pki::Identity> chain;
    const pki::Identity& Leaf() const { return chain.front(); }
};

MastheadSigner MakeMastheadSigner(const pki::Identity& root, const MastheadChainSpec& spec);

// A detached signature of the leaf over `content`, carrying the chain's certificates.
std::string SignMastheadContent(std::string_view content, const MastheadSigner& signer,
                                std::string_view digest = "sha256");

struct SignedMastheadOptions {
    std::string digest = "sha256";
    // The micalg parameter; by default the digest's MIME name ("sha-256").
    std::optional<std::string> micalg;
    // The masthead wrapped in a second signed message, each layer signed.
    bool nested = false;
    // Unix line ends in the file (the signature still covers the canonical CR LF form).
    bool bareLineFeeds = false;
};

// The masthead file: the masthead message of `spec`, signed by `signer`.
std::string SignedMastheadFile(const MastheadSpec& spec, const MastheadSigner& signer,
                               const SignedMastheadOptions& options = {});

// The MIME name of a digest: "sha-256" for "sha256".
std::string MicalgName(std::string_view digest);

// A certificate and its key from PEM files (the build's trust data: trusted-root.pem/.key).
pki::Identity ReadIdentityFiles(const std::string& certificatePem, const std::string& keyPem);

} // namespace testing_support::masthead
