// What the masthead tests sign with: the build's test trust data (the roots the program embeds,
// with their keys), the crypto set-up, and the usual masthead of an action site.
#pragma once

#include "crypto/CryptoSetup.h"
#include "crypto/digests/DigestPolicy.h"
#include "support/masthead/MastheadSigner.h"

#include <string>

namespace masthead_fixtures {

namespace masthead = testing_support::masthead;
namespace pki = testing_support::pki;

inline void UseNormalCrypto() {
    InitializeCrypto(false);
}

// The trusted root and the SHA-1 trusted root of the build, read once.
inline const pki::Identity& TrustedRoot() {
    static const pki::Identity root =
        masthead::ReadIdentityFiles(std::string(ZEL_TRUST_DATA_DIR) + "/trusted-root.pem",
                                    std::string(ZEL_TRUST_DATA_DIR) + "/trusted-root.key");
    return root;
}
inline const pki::Identity& SHA1TrustedRoot() {
    static const pki::Identity root =
        masthead::ReadIdentityFiles(std::string(ZEL_TRUST_DATA_DIR) + "/sha1-trusted-root.pem",
                                    std::string(ZEL_TRUST_DATA_DIR) + "/sha1-trusted-root.key");
    return root;
}

inline constexpr char kGatherURL[] = "https://127.0.0.1:52311/cgi-bin/gather";
inline constexpr char kServer[] = "127.0.0.1";
inline constexpr char kSiteName[] = "ActionSite";
inline constexpr char kOrganization[] = "Tavrin Test Site";

// The chain of an action-site signer whose certificate names the usual masthead's server.
inline masthead::MastheadChainSpec ActionSiteChain() {
    masthead::MastheadChainSpec chain;
    chain.gatherURL = kGatherURL;
    chain.server = kServer;
    chain.siteName = kSiteName;
    chain.organization = kOrganization;
    return chain;
}

// The signer of ActionSiteChain, made once: most tests need some valid signer, not a new one.
inline const masthead::MastheadSigner& ActionSiteSigner() {
    static const masthead::MastheadSigner signer =
        masthead::MakeMastheadSigner(TrustedRoot(), ActionSiteChain());
    return signer;
}

// Puts the process's digest policy back to its defaults when it goes.
struct DefaultDigestPolicyAfterwards {
    ~DefaultDigestPolicyAfterwards() {
        GetDigestPolicy().Set({"sha256", "sha1"}, {"sha256", "sha1"});
    }
};

} // namespace masthead_fixtures
