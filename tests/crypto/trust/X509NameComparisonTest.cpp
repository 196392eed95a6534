#include "crypto/trust/X509NameComparison.h"

#include "support/pki/Name.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/x509.h>

namespace {

namespace pki = testing_support::pki;

using NameHolder = std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)>;

// The name of the one-line text as a certificate carries it: written and read back as DER.
NameHolder Name(const char* text) {
    NameHolder made(pki::MakeX509Name(pki::ParseName(text)), X509_NAME_free);
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(made.get(), &der);
    const unsigned char* read = der;
    NameHolder parsed(d2i_X509_NAME(nullptr, &read, length), X509_NAME_free);
    OPENSSL_free(der);
    return parsed;
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

struct NameCase {
    const char* what;
    const char* p;
    const char* q;
    int expected; // the sign of CompareX509Names(p, q)
};

TEST(CompareX509Names, LenientWhereAuthoritiesEditedTheirNames) {
    const NameCase cases[] = {
        {"same", "/C=US/O=Org/CN=Host", "/C=US/O=Org/CN=Host", 0},
        {"printable case and blanks", "/CN:printable=Site  Registration",
         "/CN:printable=site registration", 0},
        {"printable outer blanks", "/CN:printable=  Host\t", "/CN:printable=Host", 0},
        {"a blank in one only", "/CN:printable=A B", "/CN:printable=AB", -1},
        {"printable longer", "/CN:printable=Hosts", "/CN:printable=Host", 1},
        {"UTF8 case counts", "/CN=Host", "/CN=host", -1},
        {"string types differ", "/CN:printable=Host", "/CN=Host", 1},
        {"emailAddress case", "/emailAddress=Admin@Example.org", "/emailAddress=admin@example.ORG",
         0},
        {"other IA5 case counts", "/DC=Example", "/DC=example", -1},
        {"objects differ", "/CN=A", "/O=A", -1},
        {"more entries", "/C=US/CN=A", "/CN=A", 1},
        {"set index", "/CN=A+OU=B", "/CN=A/OU=B", -1},
        {"skipped last entry", "/CN=A/OU:printable=CustomActions:run", "/CN=A", 0},
        {"skipped property entry", "/CN=A/OU:printable=CustomRetrievedProperties:x", "/CN=A", 0},
        {"skipped prefix of a prefix", "/CN=A/OU:printable=Custom", "/CN=A", 0},
        {"skipped empty value", "/CN=A/OU:printable=", "/CN=A", 0},
        {"skipped in the last set", "/C=US/CN=A+OU:printable=CustomActions:x", "/C=US/CN=A", 0},
        {"skipped in a set of its own between", "/C=US/OU:printable=CustomActions:x/CN=A",
         "/C=US/CN=A", 1},
        {"skipped first entry still counts", "/OU:printable=CustomActions:x/CN=A", "/CN=A", 1},
        {"UTF8 custom entry is not skipped", "/CN=A/OU=CustomActions:x", "/CN=A", 1},
        {"other printable entry is not skipped", "/CN=A/OU:printable=Customer", "/CN=A", 1},
        // The walk ends where skipping passes the first entry, never reading outside the name.
        {"every entry skipped", "/OU:printable=CustomActions:1/OU:printable=CustomActions:2",
         "/CN=X", -1},
        {"both wholly skipped", "/OU:printable=CustomActions:1/OU:printable=CustomActions:2",
         "/OU:printable=CustomRetrievedProperties:", 0},
        {"skipping passes the first entry", "/OU:printable=CustomActions:1/CN=X", "/CN=W/CN=X", -1},
        {"empty names", "", "", 0},
    };
    for (const auto& c : cases) {
        NameHolder p = c.p[0] ? Name(c.p) : NameHolder(X509_NAME_new(), X509_NAME_free);
        NameHolder q = c.q[0] ? Name(c.q) : NameHolder(X509_NAME_new(), X509_NAME_free);
        ASSERT_TRUE(p && q) << c.what;
        EXPECT_EQ(Sign(CompareX509Names(p.get(), q.get())), c.expected) << c.what;
        EXPECT_EQ(Sign(CompareX509Names(q.get(), p.get())), -c.expected) << c.what << " reversed";
    }
}

TEST(CompareX509Names, SkippedEntries) {
    struct Case {
        const char* name;
        bool skipped;
    };
    const Case cases[] = {
        {"/OU:printable=CustomActions:", true},
        {"/OU:printable=CustomActions:a b", true},
        {"/OU:printable=CustomAct", true},
        {"/OU:printable=", true},
        {"/OU:printable=CustomRetrievedProperties:x", true},
        {"/OU:printable=customActions:", false},
        {"/OU:printable=Custom Actions:", false},
        {"/OU=CustomActions:", false},
        {"/OU:ia5=CustomActions:", false},
    };
    for (const auto& c : cases) {
        NameHolder name = Name(c.name);
        EXPECT_EQ(IsSkippedNameEntry(X509_NAME_get_entry(name.get(), 0)), c.skipped) << c.name;
    }
}

TEST(ComparePrintableStrings, CaseAndWhiteSpace) {
    struct Case {
        const char* x;
        const char* y;
        int expected;
    };
    const Case cases[] = {
        {"Site Registration", "site registration", 0},
        {"a  b", "A B", 0},
        {"a\t \tb", "a b", 0},
        {"  x  ", "x", 0},
        {"", "", 0},
        {"   ", "", 0},
        {"ab", "a b", 1}, // 'b' after 'a' against ' '
        {"abc", "ab", 1},
        {"ab", "abc", -1},
        {"ab c", "ab", 1},
        {"a", "b", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(ComparePrintableStrings(c.x, c.y)), c.expected) << c.x << " | " << c.y;
        EXPECT_EQ(Sign(ComparePrintableStrings(c.y, c.x)), -c.expected) << c.y << " | " << c.x;
    }
}

TEST(CompareIgnoringCase, LengthFirstThenLetters) {
    EXPECT_EQ(CompareIgnoringCase("Admin@Example.ORG", "admin@example.org"), 0);
    EXPECT_LT(CompareIgnoringCase("ab", "abc"), 0);
    EXPECT_GT(CompareIgnoringCase("abd", "ABC"), 0);
    EXPECT_LT(CompareIgnoringCase("zz", "abc"), 0); // length decides before letters
}

} // namespace
