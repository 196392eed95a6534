#include "crypto/revocation/RevocationListStore.h"

#include "crypto/CertificateStack.h"
#include "crypto/TestPKI.h"
#include "support/pki/Der.h"
#include "support/pki/RevocationList.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

namespace {

namespace pki = testing_support::pki;
namespace der = testing_support::pki::der;
using std::chrono::hours;

class RevocationListStoreTest : public ::testing::Test {
protected:
    const bool cryptoReady = (UseNormalCrypto(), true); // before the store is made
    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    pki::Identity ca = pki::MakeAuthority(root, pki::CommonName("CA"));
    pki::Identity leaf = pki::MakeLeaf(ca, pki::CommonName("Leaf"));
    AutoX509Stack chain = CertificateStack({leaf.certificate, ca.certificate, root.certificate});
    RevocationListStore store;

    // A list of the CA, issued `age` ago, revoking the leaf or not.
    pki::RevocationList CaList(bool revokesLeaf, hours age = hours(1)) {
        pki::RevocationListSpec spec;
        spec.lastUpdate = pki::Now() - age;
        if (revokesLeaf)
            spec.revoked = {{.serial = leaf.certificate.SerialNumber()}};
        return pki::IssueRevocationList(spec, ca);
    }
    void Add(const pki::RevocationList& list, const std::vector<pki::Certificate>& candidates) {
        store.Add(list.Get(), CertificateStack(candidates).Get());
    }
    bool Revoked() { return store.IsChainRevoked(chain.Get()); }
};

TEST_F(RevocationListStoreTest, FindsALeafItsIssuerRevoked) {
    EXPECT_FALSE(Revoked());
    Add(CaList(false), {ca.certificate});
    EXPECT_FALSE(Revoked());
    Add(CaList(true, hours(0)), {leaf.certificate, ca.certificate});
    EXPECT_TRUE(Revoked());
    EXPECT_THROW(CheckChainRevocation(chain.Get(), store), CertificateRevoked);
    EXPECT_EQ(ERR_peek_error(), 0u); // the candidates that did not verify left nothing behind

    // The same leaf below another chain's CA is not revoked by it.
    pki::Identity otherCa = pki::MakeAuthority(root, pki::CommonName("CA"));
    pki::Identity otherLeaf = pki::MakeLeaf(otherCa, pki::CommonName("Leaf"));
    AutoX509Stack other = CertificateStack({otherLeaf.certificate, otherCa.certificate});
    EXPECT_FALSE(store.IsChainRevoked(other.Get()));
    EXPECT_NO_THROW(CheckChainRevocation(other.Get(), store));
}

TEST_F(RevocationListStoreTest, IgnoresAListNoCandidateVerifies) {
    // Not among the candidates; an impostor with the CA's name and key id but another key.
    Add(CaList(true), {root.certificate, leaf.certificate});
    pki::Key impostorKey = pki::Key::Generate();
    pki::CertificateSpec spec = pki::AuthoritySpec(pki::CommonName("CA"));
    spec.extensions = {{"subjectKeyIdentifier", der::OctetString(ca.key.Identifier())}};
    pki::Certificate impostor = pki::IssueCertificate(spec, impostorKey, root);
    Add(CaList(true), {impostor});
    EXPECT_FALSE(Revoked());
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RevocationListStoreTest, UndecodableExtensionsOfCertificatesLeaveNothingQueued) {
    // Hostile certificates: their extensions do not decode, and the library says so when it
    // first caches them (once per certificate object, so each case has its own).
    auto broken = [&] {
        pki::CertificateSpec spec = pki::AuthoritySpec(pki::CommonName("Broken"));
        spec.extensions = {{"subjectKeyIdentifier", der::Null()},
                           {"basicConstraints", der::Null()}};
        return pki::IssueCertificate(spec, pki::Key::Generate(), root);
    };
    Add(CaList(true), {broken(), ca.certificate});
    EXPECT_EQ(ERR_peek_error(), 0u);
    EXPECT_TRUE(Revoked());
    AutoX509Stack brokenIssuer =
        CertificateStack({pki::MakeLeaf(ca, pki::CommonName("Unlisted")).certificate, broken()});
    EXPECT_FALSE(store.IsChainRevoked(brokenIssuer.Get()));
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(RevocationListStoreTest, CriticalExtensionsMakeAListOrEntryCountForNothing) {
    struct Case {
        const char* what;
        bool listCritical;
        bool entryCritical;
        bool revoked;
    };
    const Case cases[] = {
        {"plain extensions", false, false, true},
        {"critical list extension", true, false, false},
        {"critical entry extension", false, true, false},
    };
    for (const auto& c : cases) {
        RevocationListStore fresh;
        pki::RevocationListSpec spec;
        spec.revoked = {{.serial = leaf.certificate.SerialNumber(),
                         .extensions = {{"1.3.6.1.4.1.21299.90", der::Null(), c.entryCritical}}}};
        spec.extensions = {{"1.3.6.1.4.1.21299.91", der::Null(), c.listCritical}};
        fresh.Add(pki::IssueRevocationList(spec, ca).Get(),
                  CertificateStack({ca.certificate}).Get());
        EXPECT_EQ(fresh.IsChainRevoked(chain.Get()), c.revoked) << c.what;
    }
}

TEST_F(RevocationListStoreTest, TheNewestListOfAnIssuerWins) {
    struct Case {
        const char* what;
        pki::Time firstIssued;
        bool firstRevokes;
        pki::Time secondIssued;
        bool secondRevokes;
        bool revoked;
    };
    const pki::Seconds now = pki::Now();
    const pki::Time unreadable = pki::Time::UtcText("250230000000Z"); // 30 February
    const Case cases[] = {
        {"newer replaces", now - hours(2), true, now - hours(1), false, false},
        {"newer revokes", now - hours(2), false, now - hours(1), true, true},
        {"older is not kept", now - hours(1), false, now - hours(2), true, false},
        {"as new is not kept", now - hours(1), false, now - hours(1), true, false},
        {"readable replaces unreadable", unreadable, true, now, false, false},
        {"unreadable is never newer", now, true, unreadable, false, true},
    };
    for (const auto& c : cases) {
        RevocationListStore fresh;
        for (auto [issued, revokes] : {std::pair(c.firstIssued, c.firstRevokes),
                                       std::pair(c.secondIssued, c.secondRevokes)}) {
            pki::RevocationListSpec spec;
            spec.lastUpdate = issued;
            if (revokes)
                spec.revoked = {{.serial = leaf.certificate.SerialNumber()}};
            fresh.Add(pki::IssueRevocationList(spec, ca).Get(),
                      CertificateStack({ca.certificate}).Get());
        }
        EXPECT_EQ(fresh.IsChainRevoked(chain.Get()), c.revoked) << c.what;
    }
}

TEST_F(RevocationListStoreTest, ListsOfOtherIssuersStay) {
    pki::Identity otherCa = pki::MakeAuthority(root, pki::CommonName("Other CA"));
    Add(CaList(true, hours(2)), {ca.certificate});
    pki::RevocationListSpec newer;
    newer.lastUpdate = pki::Now();
    Add(pki::IssueRevocationList(newer, otherCa), {otherCa.certificate});
    EXPECT_TRUE(Revoked());
}

TEST_F(RevocationListStoreTest, AListSignedByASupportingCertificate) {
    // A signature that carries no certificate of the list's issuer; the list names a re-issue of
    // the CA's certificate (same key, another name) as its supporting certificate.
    pki::CertificateSpec reissue = pki::AuthoritySpec(pki::CommonName("CA (Reissued)"));
    pki::Certificate supporting = pki::IssueCertificate(reissue, ca.key, root);
    pki::RevocationListSpec spec;
    spec.revoked = {{.serial = leaf.certificate.SerialNumber()}};
    spec.extensions = {{"1.3.6.1.4.1.21299.7", der::SetOf({supporting.Der()}, 0xA1)}};
    Add(pki::IssueRevocationList(spec, ca), {});
    EXPECT_TRUE(Revoked());

    // Without the extension the list has no issuer.
    RevocationListStore fresh;
    fresh.Add(CaList(true).Get(), CertificateStack({}).Get());
    EXPECT_FALSE(fresh.IsChainRevoked(chain.Get()));
}

TEST_F(RevocationListStoreTest, ACandidateOfAnotherKeyIdIsPassedOver) {
    // The CA's own key under a declared key id that is not the one the list names.
    pki::CertificateSpec spec = pki::AuthoritySpec(pki::CommonName("CA"));
    spec.extensions = {{"subjectKeyIdentifier", der::OctetString("another key id")}};
    pki::Certificate otherId = pki::IssueCertificate(spec, ca.key, root);
    Add(CaList(true), {otherId});
    EXPECT_FALSE(Revoked());
    Add(CaList(true), {otherId, ca.certificate});
    EXPECT_TRUE(Revoked());
}

TEST_F(RevocationListStoreTest, ListsWithoutKeyIdentifiers) {
    pki::RevocationListSpec spec;
    spec.authorityKeyIdentifier = false;
    spec.revoked = {{.serial = leaf.certificate.SerialNumber()}};
    Add(pki::IssueRevocationList(spec, ca), {ca.certificate});
    EXPECT_TRUE(Revoked());

    // A chain without key identifiers looks at every kept list.
    pki::Key bareKey = pki::Key::Generate();
    pki::CertificateSpec caSpec = pki::AuthoritySpec(pki::CommonName("Bare CA"));
    caSpec.keyIdentifiers = false;
    pki::Identity bareCa{pki::IssueCertificate(caSpec, bareKey, root), bareKey};
    pki::CertificateSpec leafSpec = pki::LeafSpec(pki::CommonName("Bare Leaf"));
    leafSpec.keyIdentifiers = false;
    pki::Certificate bareLeaf = pki::IssueCertificate(leafSpec, pki::Key::Generate(), bareCa);
    pki::RevocationListSpec keyed; // named by the identifier of the CA's key
    keyed.revoked = {{.serial = bareLeaf.SerialNumber()}};
    Add(pki::IssueRevocationList(keyed, bareCa), {bareCa.certificate});
    AutoX509Stack bareChain = CertificateStack({bareLeaf, bareCa.certificate});
    EXPECT_TRUE(store.IsChainRevoked(bareChain.Get()));
}

TEST_F(RevocationListStoreTest, OnlyTheCertificatesBelowTheRootAreLookedUp) {
    pki::RevocationListSpec spec;
    spec.revoked = {{.serial = root.certificate.SerialNumber()}};
    Add(pki::IssueRevocationList(spec, root), {root.certificate});
    EXPECT_FALSE(Revoked()); // the root itself
    AutoX509Stack alone = CertificateStack({ca.certificate});
    spec.revoked = {{.serial = ca.certificate.SerialNumber()}};
    spec.lastUpdate = pki::Now();
    Add(pki::IssueRevocationList(spec, root), {root.certificate});
    EXPECT_TRUE(Revoked());
    EXPECT_FALSE(store.IsChainRevoked(alone.Get())); // a chain of one
}

} // namespace
