// The header fields of a site masthead: where its content is gathered, how often it is updated,
// which digests and TLS ciphers are allowed, whether FIPS-mode cryptography is required, and
// more. Filled by a MastheadHeaderSetMaker; no value is ever an error (texts are cut at their
// capacity, bad numbers leave their field alone).
// Holds MastheadHeaderSet, MastheadDigestList and MastheadVersionComparison.
#pragma once

#include "crypto/digests/HashAlgorithmNames.h"
#include "documents/masthead/MastheadText.h"
#include "foundation/core/AutoUString.h"
#include "foundation/time/Duration.h"

#include <cstdint>
#include <string>

// How the masthead's own version compares with the version the reader supports.
enum class MastheadVersionComparison : std::int32_t { None = 0, Lower = 1, Equal = 2, Higher = 3 };

// A ";"-separated list of digest names: the raw text of the header, parsed on first use.
class MastheadDigestList {
public:
    // The header's value; each occurrence empties it first.
    std::string& RawText() noexcept { return raw_; }
    // The names of the raw text, parsed once (the raw text is then emptied); "sha256", "sha1"
    // when it names none. Not validated: the digest policy does that.
    const HashAlgorithmNameList& Names();

private:
    std::string raw_;
    HashAlgorithmNameList names_;
};

struct MastheadHeaderSet {
    // The period of a masthead without an update frequency, or with an unknown word: one day.
    static constexpr Duration DefaultUpdatePeriod = 86'400 * MicrosecondsPerSecond;

    // The version the reader supports; set by the binding, never by a header.
    std::int32_t supportedMastheadVersion = 0;

    MastheadText<256> organizationCommonName;
    MastheadText<256> organization;
    MastheadText<256> from;
    MastheadText<256> subject;
    MastheadText<256> webPage;
    MastheadText<256> siteBulletinBoard;
    MastheadText<256> siteLocation;
    // The root server's URL.
    MastheadText<256> gatherURL;
    MastheadText<256> siteName;
    Duration updatePeriod = DefaultUpdatePeriod;
    MastheadText<256> siteLocationAbsoluteDirectory;
    MastheadText<256> date;
    MastheadText<512> siteAssertion;
    MastheadText<512> siteCodicil;
    MastheadText<256> siteReportURL;
    MastheadText<256> mirrorGatherURL;
    MastheadText<256> mirrorDownloadURL;
    MastheadText<256> siteRegistrationURL;
    AutoUString<UTF8> relevanceClause;
    MastheadText<32> actionLockController;
    MastheadText<32> actionLockInitial;
    MastheadTextList actionLockOmitSite;
    MastheadDigestList downloadDigests;
    MastheadDigestList signatureDigests;
    AutoUString<UTF8> tlsCiphers;
    std::uint32_t siteSerialNumber = 0;
    MastheadVersionComparison mastheadVersion = MastheadVersionComparison::None;
    std::uint32_t uniqueSiteId = 0;
    // Non-zero: the service runs its crypto in FIPS mode.
    std::uint32_t requireFipsCryptography = 0;
    std::uint32_t requireTLS12 = 0;
    std::uint32_t archiveAllowsUTF8 = 0;
    MastheadText<256> fileTransferCharset;
    MastheadText<256> reportCharset;
    MastheadText<8> minimumSupportedClientLevel;
    MastheadText<16> minimumSupportedRelayLevel;
    MastheadText<256> fallbackServer;

    // Every field empty (texts and lists empty, numbers 0, the period one day); the supported
    // version stays.
    void Clear();

    const HashAlgorithmNameList& DownloadHashAlgorithms() { return downloadDigests.Names(); }
    const HashAlgorithmNameList& SignatureHashAlgorithms() { return signatureDigests.Names(); }
};
