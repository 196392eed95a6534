#include "documents/masthead/MastheadSignaturePolicy.h"

#include "MastheadFixtures.h"
#include "crypto/digests/HashSet.h"
#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "crypto/pkcs7/SignatureErrors.h"
#include "documents/masthead/CertificateChainAuthorizationPolicy.h"
#include "support/pki/PKCS7Signature.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace masthead_fixtures;
using masthead::MastheadChainSpec;
using Kind = masthead::MastheadSignerKind;
namespace Kinds = MastheadSignerKind;

struct SiteHeaders {
    std::string gatherURL = kGatherURL;
    std::string siteName = kSiteName;
    std::string organization = kOrganization;
};

MastheadHeaderSet HeaderSet(const SiteHeaders& texts) {
    MastheadHeaderSet headers;
    headers.gatherURL.Assign(texts.gatherURL);
    headers.siteName.Assign(texts.siteName);
    headers.organization.Assign(texts.organization);
    return headers;
}

enum class Outcome { Accepted, Unacceptable, ChainRefused };

// How the policy judged a signature over some content by `signer`.
Outcome Judge(const MastheadHeaderSet& headers, std::int32_t kinds,
              const masthead::MastheadSigner& signer) {
    const std::string content = "the masthead message";
    const std::string der = masthead::SignMastheadContent(content, signer);
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    PKCS7SignatureVerifier verifier;
    verifier.AddSignature(AutoPKCS7(d2i_PKCS7(nullptr, &bytes, static_cast<long>(der.size()))));
    HashSet digests;
    digests.SetAlgorithms({SHA1NID, SHA256NID});
    DataReceiver::ReceiveAll(digests, content);
    verifier.Verify(digests);
    MastheadSignaturePolicy policy;
    verifier.Authorize(policy.SetUp(headers, kinds));
    try {
        EXPECT_EQ(verifier.CheckAuthorized(), 1u);
        return Outcome::Accepted;
    } catch (const NoVerifiedSignature&) {
        ADD_FAILURE() << "the signature did not even verify";
    } catch (const NoAuthorizedSignature& refusal) {
        if (refusal.Cause() == nullptr)
            return Outcome::ChainRefused;
        try {
            refusal.Cause()->Rethrow();
        } catch (const UnacceptableMastheadType&) {
            return Outcome::Unacceptable;
        } catch (const std::exception& cause) {
            // Chain errors come back as their text.
            EXPECT_NE(std::string(cause.what()).find("X509VerifyError"), std::string::npos)
                << cause.what();
        }
    }
    return Outcome::ChainRefused;
}

struct SignerCase {
    std::string label;
    std::function<void(MastheadChainSpec&)> chain;
    SiteHeaders headers;
    std::int32_t kinds;
    Outcome outcome;
};

void Consumer(MastheadChainSpec& chain) {
    chain.kind = Kind::Consumer;
    chain.server.clear();
}
void Enterprise(MastheadChainSpec& chain) {
    chain.kind = Kind::Enterprise;
}

const std::vector<SignerCase> signerCases = {
    // Action sites: the service's kinds.
    {"action", [](auto&) {}, {}, Kinds::ActionSites, Outcome::Accepted},
    {"action bit 2", [](auto&) {}, {}, Kinds::ActionSite, Outcome::Accepted},
    {"action bit 4", [](auto&) {}, {}, Kinds::ActionSiteToo, Outcome::Accepted},
    {"action evaluation registrar",
     [](auto& c) { c.kind = Kind::ActionSiteEvaluation; },
     {},
     Kinds::ActionSites,
     Outcome::Accepted},
    {"action server in capitals",
     [](auto& c) { c.server = "LOCALHOST"; },
     {"https://localhost:52311"},
     Kinds::ActionSites,
     Outcome::Accepted},
    // Only the host counts: another site name, organization or gather URL path is no matter.
    {"action other site fields",
     [](auto& c) {
         c.siteName = "x";
         c.gatherURL = "y";
     },
     {"https://127.0.0.1:1/other", "z", "w"},
     Kinds::ActionSites,
     Outcome::Accepted},
    {"action wrong registrar name",
     [](auto& c) { c.registrarCommonName = "RavevoRade Registrar"; },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    // The registrar's name begins with the prefix; holding it further on is not enough.
    {"action registrar prefix not at the start",
     [](auto& c) { c.registrarCommonName = "Other RavevoRade Registrar: Test"; },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action evaluation registrar prefix not at the start",
     [](auto& c) { c.registrarCommonName = " RavevoRade RegistrarEval: Test"; },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action consumer registrar",
     [](auto& c) { c.registrarCommonName = "Site Registration"; },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action wrong server name",
     [](auto& c) { c.server = "127.0.0.2"; },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    // The host is the server, not a name that merely begins or ends like it.
    {"action server name",
     [](auto& c) { c.server = "root.corp"; },
     {"https://root.corp:52311/cgi-bin/gather"},
     Kinds::ActionSites,
     Outcome::Accepted},
    {"action gather host extends the server name",
     [](auto& c) { c.server = "root.corp"; },
     {"https://root.corp.attacker.net:52311/cgi-bin/gather"},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action gather host a part of the server name",
     [](auto& c) { c.server = "root.corp.attacker.net"; },
     {"https://root.corp:52311/cgi-bin/gather"},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action gather host ends with the server name",
     [](auto& c) { c.server = "root.corp"; },
     {"https://attacker.root.corp:52311/cgi-bin/gather"},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action no server name",
     [](auto& c) { c.server.clear(); },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action gather URL without authority",
     [](auto&) {},
     {"https:127.0.0.1:52311"},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action gather URL with an empty host",
     [](auto& c) { c.server = ":"; },
     {"https://:52311"},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action no organization",
     [](auto& c) { c.organization.clear(); },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action zero serial",
     [](auto& c) { c.siteSerial = pki::Serial::Of(0); },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action serial 1",
     [](auto& c) { c.siteSerial = pki::Serial::Of(1); },
     {},
     Kinds::ActionSites,
     Outcome::Accepted},
    {"action chain of four",
     [](auto& c) { c.signerBelowSite = true; },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action chain too short",
     [](auto& c) { c.withRegistrar = false; },
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"action chain under kinds 9",
     [](auto&) {},
     {},
     Kinds::Consumer | Kinds::Enterprise,
     Outcome::Unacceptable},
    // Consumer sites: every name field equals its header, byte for byte.
    {"consumer", Consumer, {}, Kinds::Consumer, Outcome::Accepted},
    {"consumer chain of four",
     [](auto& c) {
         Consumer(c);
         c.signerBelowSite = true;
     },
     {},
     Kinds::Consumer,
     Outcome::Accepted},
    {"consumer empty fields equal empty headers",
     [](auto& c) {
         Consumer(c);
         c.gatherURL.clear();
         c.siteName.clear();
         c.organization.clear();
     },
     {"", "", ""},
     Kinds::Consumer,
     Outcome::Accepted},
    {"consumer under the service's kinds", Consumer, {}, Kinds::ActionSites, Outcome::Unacceptable},
    {"consumer registrar with a trailing space",
     [](auto& c) {
         Consumer(c);
         c.registrarCommonName = "Site Registration ";
     },
     {},
     Kinds::Consumer,
     Outcome::Unacceptable},
    {"consumer wrong gather URL",
     Consumer,
     {"https://127.0.0.1:52312/cgi-bin/gather"},
     Kinds::Consumer,
     Outcome::Unacceptable},
    {"consumer wrong site name",
     Consumer,
     {kGatherURL, "actionsite"},
     Kinds::Consumer,
     Outcome::Unacceptable},
    {"consumer wrong organization",
     Consumer,
     {kGatherURL, kSiteName, "Other"},
     Kinds::Consumer,
     Outcome::Unacceptable},
    {"consumer chain too short",
     [](auto& c) {
         Consumer(c);
         c.withRegistrar = false;
     },
     {},
     Kinds::Consumer,
     Outcome::Unacceptable},
    // Enterprise sites: as consumer sites, with three non-empty headers and a serial number.
    {"enterprise", Enterprise, {}, Kinds::Enterprise, Outcome::Accepted},
    {"enterprise under all kinds", Enterprise, {}, 15, Outcome::Accepted},
    {"enterprise under the service's kinds",
     Enterprise,
     {},
     Kinds::ActionSites,
     Outcome::Unacceptable},
    {"enterprise wrong registrar name",
     [](auto& c) {
         Enterprise(c);
         c.registrarCommonName = "DezidudoveDizo Registrar";
     },
     {},
     Kinds::Enterprise,
     Outcome::Unacceptable},
    {"enterprise registrar prefix not at the start",
     [](auto& c) {
         Enterprise(c);
         c.registrarCommonName = "Other DezidudoveDizo Registrar: Test";
     },
     {},
     Kinds::Enterprise,
     Outcome::Unacceptable},
    {"enterprise zero serial",
     [](auto& c) {
         Enterprise(c);
         c.siteSerial = pki::Serial::Of(0);
     },
     {},
     Kinds::Enterprise,
     Outcome::Unacceptable},
    {"enterprise empty site name",
     [](auto& c) {
         Enterprise(c);
         c.siteName.clear();
     },
     {kGatherURL, ""},
     Kinds::Enterprise,
     Outcome::Unacceptable},
    {"enterprise wrong server is no matter",
     [](auto& c) {
         Enterprise(c);
         c.server = "x";
     },
     {},
     Kinds::Enterprise,
     Outcome::Accepted},
    {"enterprise chain of four",
     [](auto& c) {
         Enterprise(c);
         c.signerBelowSite = true;
     },
     {},
     Kinds::Enterprise,
     Outcome::Unacceptable},
};

class MastheadSignaturePolicyTest : public ::testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
};

TEST_F(MastheadSignaturePolicyTest, EachSignerRuleAcceptsItsChainsOnly) {
    for (const auto& c : signerCases) {
        MastheadChainSpec chain = ActionSiteChain();
        c.chain(chain);
        const auto signer = masthead::MakeMastheadSigner(TrustedRoot(), chain);
        EXPECT_EQ(Judge(HeaderSet(c.headers), c.kinds, signer), c.outcome) << c.label;
    }
}

TEST_F(MastheadSignaturePolicyTest, TheSHA1RootIsTrustedWhileSHA1SignaturesAreAllowed) {
    DefaultDigestPolicyAfterwards restore;
    const auto signer = masthead::MakeMastheadSigner(SHA1TrustedRoot(), ActionSiteChain());
    EXPECT_EQ(Judge(HeaderSet({}), Kinds::ActionSites, signer), Outcome::Accepted);
    GetDigestPolicy().Set({"sha256"}, {"sha256"});
    EXPECT_EQ(Judge(HeaderSet({}), Kinds::ActionSites, signer), Outcome::ChainRefused);
    // The trusted root stays.
    EXPECT_EQ(Judge(HeaderSet({}), Kinds::ActionSites, ActionSiteSigner()), Outcome::Accepted);
}

TEST_F(MastheadSignaturePolicyTest, AnotherRootIsNotTrusted) {
    const auto stranger = pki::MakeRoot(pki::CommonName("Stranger Root"));
    const auto signer = masthead::MakeMastheadSigner(stranger, ActionSiteChain());
    EXPECT_EQ(Judge(HeaderSet({}), Kinds::ActionSites, signer), Outcome::ChainRefused);
}

TEST_F(MastheadSignaturePolicyTest, ExpiredCertificatesDoNotFailAChain) {
    // Made directly: the site certificate expired yesterday.
    MastheadChainSpec chain = ActionSiteChain();
    auto signer = masthead::MakeMastheadSigner(TrustedRoot(), chain);
    auto spec =
        pki::LeafSpec(pki::NameFromX509(X509_get_subject_name(signer.Leaf().certificate.Get())));
    spec.notBefore = pki::Now() - std::chrono::days(30);
    spec.notAfter = pki::Now() - std::chrono::days(1);
    signer.chain.front().certificate =
        pki::IssueCertificate(spec, signer.Leaf().key, signer.chain[1]);
    EXPECT_EQ(Judge(HeaderSet({}), Kinds::ActionSites, signer), Outcome::Accepted);
}

TEST_F(MastheadSignaturePolicyTest, RulesJudgeTheChainTheyAreGiven) {
    // A rule without a chain of the right length refuses before it looks at a certificate.
    MastheadHeaderSet headers = HeaderSet({});
    AutoX509Stack empty;
    EXPECT_FALSE(ConsumerMastheadSignaturePolicy(headers).Authorize(empty));
    EXPECT_FALSE(EnterpriseMastheadSignaturePolicy(headers).Authorize(empty));
    EXPECT_FALSE(ActionMastheadSignaturePolicy(headers).Authorize(empty));
}

} // namespace
