#include "support/pki/Name.h"

#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Certificate.h"
#include "support/pki/PkiError.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

namespace {

using namespace testing_support::pki;

struct ParseCase {
    const char* text;
    Name expected;
};

bool SameEntries(const Name& a, const Name& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].field != b[i].field || a[i].value != b[i].value || a[i].type != b[i].type ||
            a[i].joinPrevious != b[i].joinPrevious)
            return false;
    }
    return true;
}

TEST(ParseName, ReadsTheOneLineForm) {
    const ParseCase cases[] = {
        {"/CN=Host", {{"CN", "Host"}}},
        {"/C=DE/O=Example Org/CN=Host", {{"C", "DE"}, {"O", "Example Org"}, {"CN", "Host"}}},
        {"/CN:printable=Host", {{"CN", "Host", StringType::Printable}}},
        {"/emailAddress:utf8=a@b", {{"emailAddress", "a@b", StringType::Utf8}}},
        {"/O=a\\/b\\+c", {{"O", "a/b+c"}}},
        {"/CN=a+OU=b", {{"CN", "a"}, {"OU", "b", StringType::Default, true}}},
        {"/CN=x=y", {{"CN", "x=y"}}},
        {"/name=Server:host.example", {{"name", "Server:host.example"}}},
        {"/CN=", {{"CN", ""}}},
        {"/2.5.4.3=Host", {{"2.5.4.3", "Host"}}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameEntries(ParseName(c.text), c.expected)) << c.text;
}

TEST(ParseName, RefusesMalformedText) {
    for (const char* text : {"", "CN=x", "/CN", "/=x", "+CN=x", "/CN:weird=x", "/CN=x/"})
        EXPECT_THROW(ParseName(text), PkiError) << text;
}

struct StoredEntry {
    int nid;
    int type;
    std::string bytes;
    int set;
};

std::vector<StoredEntry> Stored(const Name& name) {
    X509_NAME* made = MakeX509Name(name);
    std::vector<StoredEntry> entries;
    for (int i = 0; i < X509_NAME_entry_count(made); ++i) {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(made, i);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        entries.push_back({OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), ASN1_STRING_type(value),
                           std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                       static_cast<std::size_t>(ASN1_STRING_length(value))),
                           X509_NAME_ENTRY_set(entry)});
    }
    X509_NAME_free(made);
    return entries;
}

TEST(MakeX509Name, StoresEachValueWithItsTypeAndSet) {
    const std::string bmpHost("\0H\0o\0s\0t", 8);
    auto entries = Stored({
        {"C", "DE"},
        {"emailAddress", "Admin@Example.org"},
        {"DC", "example"},
        {"CN", "Host"},
        {"CN", "  Spaced   Host ", StringType::Printable},
        {"OU", "CustomActions:", StringType::Printable, true},
        {"name", "Server:HOST.example", StringType::Utf8},
        {"O", "", StringType::Printable},
        {"CN", bmpHost, StringType::Bmp},
        {"1.3.6.1.4.1.21299.99", "raw", StringType::Ia5},
    });
    const std::vector<StoredEntry> expected = {
        {NID_countryName, V_ASN1_PRINTABLESTRING, "DE", 0},
        {NID_pkcs9_emailAddress, V_ASN1_IA5STRING, "Admin@Example.org", 1},
        {NID_domainComponent, V_ASN1_IA5STRING, "example", 2},
        {NID_commonName, V_ASN1_UTF8STRING, "Host", 3},
        {NID_commonName, V_ASN1_PRINTABLESTRING, "  Spaced   Host ", 4},
        {NID_organizationalUnitName, V_ASN1_PRINTABLESTRING, "CustomActions:", 4},
        {NID_name, V_ASN1_UTF8STRING, "Server:HOST.example", 5},
        {NID_organizationName, V_ASN1_PRINTABLESTRING, "", 6},
        {NID_commonName, V_ASN1_BMPSTRING, bmpHost, 7},
        {NID_undef, V_ASN1_IA5STRING, "raw", 8},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].nid, expected[i].nid) << i;
        EXPECT_EQ(entries[i].type, expected[i].type) << i;
        EXPECT_EQ(entries[i].bytes, expected[i].bytes) << i;
        EXPECT_EQ(entries[i].set, expected[i].set) << i;
    }
}

TEST(NameFromX509, GivesBackTheEntriesAsStored) {
    const Name written =
        ParseName("/C=DE/CN:printable=  Host /emailAddress=a@b+OU=Unit/2.5.4.3:ia5=x");
    X509_NAME* made = MakeX509Name(written);
    const Name read = NameFromX509(made);
    X509_NAME* again = MakeX509Name(read);
    EXPECT_EQ(X509_NAME_cmp(made, again), 0);
    ASSERT_EQ(read.size(), written.size());
    EXPECT_EQ(read[1].field, "2.5.4.3");
    EXPECT_EQ(read[1].value, "  Host ");
    EXPECT_EQ(read[1].type, StringType::Printable);
    EXPECT_EQ(read[0].type, StringType::Printable); // the default type, now explicit
    EXPECT_TRUE(read[3].joinPrevious);
    EXPECT_FALSE(read[2].joinPrevious);
    X509_NAME_free(again);
    X509_NAME_free(made);
}

TEST(MakeX509Name, RefusesAnUnknownField) {
    EXPECT_THROW(MakeX509Name({{"NoSuchField", "x"}}), PkiError);
}

TEST(MakeX509Name, TypesSurviveACertificateAsOpenSSLShowsThem) {
    auto root = MakeRoot(ParseName("/C=DE/CN:printable=Host/emailAddress=a@b+OU=Unit"));
    testing_support::TemporaryDirectory files;
    auto result =
        testing_support::OpenSSL({"x509", "-in", files.Put("root.pem", root.certificate.Pem()),
                                  "-noout", "-subject", "-nameopt", "RFC2253,show_type"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Within the set, DER order puts the shorter OU entry first; RFC 2253 prints it last.
    EXPECT_EQ(result.output, "subject=emailAddress=IA5STRING:a@b+OU=UTF8STRING:Unit,"
                             "CN=PRINTABLESTRING:Host,C=PRINTABLESTRING:DE\n");
}

} // namespace
