#include "crypto/x509/X509Store.h"

#include "crypto/TestPKI.h"
#include "crypto/x509/AutoX509.h"
#include "crypto/x509/AutoX509Stack.h"
#include "crypto/x509/X509VerifyError.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <string>
#include <vector>

namespace {

AutoX509 Certificate(const std::string& name) {
    return CreateX509(ReadTestPKIFile(name + ".der"));
}

int StoredObjects(X509_STORE* store) {
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(store));
}

struct Scenario {
    const char* name;
    std::string leaf;
    std::vector<std::string> untrusted;
    std::vector<std::string> trusted;
    bool acceptValidityPeriods;
    int expectedCode; // 0: verifies
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// The verify result code of the scenario's chain, 0 when it verifies.
int VerifyResult(const Scenario& scenario, const AutoX509& leaf) {
    const AutoX509Store store = NewX509Store();
    for (const std::string& name : scenario.trusted)
        AddToX509Store(store.get(), Certificate(name).get());
    AutoX509Stack untrusted;
    for (const std::string& name : scenario.untrusted)
        sk_X509_push(untrusted.Get(), Certificate(name).release()); // the stack owns it
    AutoX509StoreContext context;
    InitX509StoreContext(context, store.get(), leaf.get(), untrusted.Get());
    if (scenario.acceptValidityPeriods)
        X509_STORE_CTX_set_verify_cb(context.get(), AcceptValidityPeriodErrors);
    int code = 0;
    try {
        VerifyCertificate(context.get());
    } catch (const X509VerifyGenericError& error) {
        code = error.Code();
    }
    CleanupX509StoreContext(context.get());
    return code;
}

class X509Verification : public testing::TestWithParam<Scenario> {
protected:
    void SetUp() override { UseNormalCrypto(); }
};

TEST_P(X509Verification, GivesTheExpectedResult) {
    const Scenario& scenario = GetParam();
    EXPECT_EQ(VerifyResult(scenario, Certificate(scenario.leaf)), scenario.expectedCode);
    EXPECT_EQ(ERR_peek_error(), 0u) << "nothing is left for a later message";
}

const std::vector<std::string> chain = {"intermediate"};
const std::vector<std::string> root = {"root"};

INSTANTIATE_TEST_SUITE_P(
    Chains, X509Verification,
    testing::Values(
        Scenario{"Verifies", "leaf", chain, root, false, 0},
        Scenario{"Expired", "expired", chain, root, false, X509_V_ERR_CERT_HAS_EXPIRED},
        Scenario{"ExpiredAccepted", "expired", chain, root, true, 0},
        Scenario{"NotYetValid", "not-yet-valid", chain, root, false, X509_V_ERR_CERT_NOT_YET_VALID},
        Scenario{"NotYetValidAccepted", "not-yet-valid", chain, root, true, 0},
        Scenario{
            "IssuerMissing", "leaf", {}, root, false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        Scenario{"IssuerMissingStillFailsWhenValidityIsAccepted",
                 "expired",
                 {},
                 root,
                 true,
                 X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        Scenario{"RootMissing", "leaf", {}, chain, false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT},
        Scenario{"SelfSignedUntrusted",
                 "self-signed",
                 {},
                 root,
                 false,
                 X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
        Scenario{"SelfSignedTrusted", "self-signed", {}, {"self-signed"}, false, 0},
        Scenario{"UntrustedRootInChain",
                 "leaf",
                 {"intermediate", "root"},
                 {},
                 false,
                 X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        Scenario{"PathLengthExceeded",
                 "below-path-length",
                 {"sub-intermediate", "intermediate"},
                 root,
                 false,
                 X509_V_ERR_PATH_LENGTH_EXCEEDED},
        Scenario{"IssuedByALeaf",
                 "issued-by-leaf",
                 {"leaf", "intermediate"},
                 root,
                 false,
                 X509_V_ERR_INVALID_CA},
        Scenario{"IssuerMayNotSignCertificates",
                 "issued-by-no-certsign",
                 {"no-certsign-ca"},
                 root,
                 false,
                 X509_V_ERR_INVALID_CA}),
    [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

TEST(X509VerificationSignature, ATamperedSignatureFails) {
    UseNormalCrypto();
    std::string der = ReadTestPKIFile("leaf.der");
    der[der.size() - 3] ^= 0x01; // inside the signature value
    const AutoX509 tampered = CreateX509(der);
    EXPECT_EQ(VerifyResult({"Tampered", "", chain, root, false, 0}, tampered),
              X509_V_ERR_CERT_SIGNATURE_FAILURE);
}

TEST(X509StoreContents, AddsACertificateOnlyWhenMissing) {
    UseNormalCrypto();
    const AutoX509Store store = NewX509Store();
    const AutoX509 rootCertificate = Certificate("root");
    const AutoX509 sameRoot = Certificate("root"); // another object, the same certificate
    const AutoX509 intermediate = Certificate("intermediate");
    EXPECT_FALSE(X509StoreContains(store.get(), rootCertificate.get()));
    AddToX509StoreIfMissing(store.get(), rootCertificate.get());
    EXPECT_TRUE(X509StoreContains(store.get(), sameRoot.get()));
    EXPECT_FALSE(X509StoreContains(store.get(), intermediate.get()));
    AddToX509StoreIfMissing(store.get(), sameRoot.get());
    EXPECT_EQ(StoredObjects(store.get()), 1);
    AddToX509StoreIfMissing(store.get(), intermediate.get());
    EXPECT_EQ(StoredObjects(store.get()), 2);
}

TEST(X509StoreContents, AcceptValidityPeriodErrorsOnlyForThoseTwoCodes) {
    UseNormalCrypto();
    const AutoX509Store store = NewX509Store();
    AutoX509StoreContext context;
    const AutoX509 leaf = Certificate("leaf");
    InitX509StoreContext(context, store.get(), leaf.get(), nullptr);
    for (int code = 0; code <= 80; ++code) {
        X509_STORE_CTX_set_error(context.get(), code);
        const bool accepted = code == 9 || code == 10;
        EXPECT_EQ(AcceptValidityPeriodErrors(0, context.get()), accepted ? 1 : 0) << code;
        EXPECT_EQ(AcceptValidityPeriodErrors(1, context.get()), 1) << code;
    }
}

} // namespace
