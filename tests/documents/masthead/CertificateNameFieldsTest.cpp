#include "documents/masthead/CertificateNameFields.h"

#include "MastheadFixtures.h"

#include <gtest/gtest.h>

namespace {

namespace pki = testing_support::pki;

std::string Field(const pki::Name& subject, const char* prefix) {
    const pki::Identity leaf = pki::MakeLeaf(masthead_fixtures::TrustedRoot(), subject,
                                             pki::Key::Pooled(pki::KeyType::P256));
    return std::string(GetCertificateNameField(leaf.certificate.Get(), prefix).View());
}

TEST(CertificateNameFields, TheFirstNameEntryWithThePrefixGivesTheValue) {
    masthead_fixtures::UseNormalCrypto();
    const pki::Name subject = {{"CN", "GatherURL:in the common name"},
                               {"name", "Sitename:first"},
                               {"name", "GatherURL:https://h:1"},
                               {"O", "Server:in the organization"},
                               {"name", "Server:"},
                               {"name", "Server:second", pki::StringType::Printable},
                               {"name", "Sitename:second"},
                               {"name", " Server:x"}};
    EXPECT_EQ(Field(subject, GatherURLNameField), "https://h:1");
    EXPECT_EQ(Field(subject, SitenameNameField), "first");
    // An entry with the prefix alone is the first: its value is empty.
    EXPECT_EQ(Field(subject, ServerNameField), "");
    EXPECT_EQ(Field({{"name", "sitename:x"}, {"name", "Sitename"}}, SitenameNameField), "");
    EXPECT_EQ(Field({{"CN", "Server:x"}}, ServerNameField), "");
    EXPECT_EQ(Field({{"name", "Server:h\xC3\xA9"}}, ServerNameField), "h\xC3\xA9");
    EXPECT_TRUE(GetCertificateServer(nullptr).IsEmpty());
}

TEST(CertificateNameFields, TheAccessorsReadTheirOwnPrefix) {
    masthead_fixtures::UseNormalCrypto();
    const X509* site = masthead_fixtures::ActionSiteSigner().Leaf().certificate.Get();
    EXPECT_EQ(GetCertificateGatherURL(site).View(), masthead_fixtures::kGatherURL);
    EXPECT_EQ(GetCertificateServer(site).View(), masthead_fixtures::kServer);
    EXPECT_EQ(GetCertificateSitename(site).View(), masthead_fixtures::kSiteName);
}

} // namespace
