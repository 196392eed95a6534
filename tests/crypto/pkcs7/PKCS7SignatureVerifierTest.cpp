#include "crypto/pkcs7/PKCS7SignatureVerifier.h"

#include "SignedContent.h"
#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "crypto/pkcs7/SignatureErrors.h"
#include "crypto/revocation/RevocationListStore.h"
#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/FileBytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/err.h>

namespace {

namespace pki = testing_support::pki;
using std::chrono::days;

// The refusal of the test policy.
class ChainRefused : public DebuggableException {};

// Accepts every chain it is shown, or refuses them all; keeps the names of the chains it saw.
class RecordingPolicy : public PKCS7SignaturePolicy {
public:
    bool refuse = false;
    std::vector<std::vector<std::string>> chains;

    void AcceptChain(const VerifiedSigner&, const AutoX509Stack& chain) override {
        if (refuse)
            throw ChainRefused();
        std::vector<std::string> names;
        for (int i = 0; i < chain.Count(); ++i)
            names.push_back(pki::NameText(X509_get_subject_name(sk_X509_value(chain.Get(), i))));
        chains.push_back(names);
    }
};

// A policy that is no certificate-store policy: the verifier cannot use it.
class OtherPolicy : public SignatureAcceptancePolicy {};

template <typename Cause>
bool CauseIs(const NoAuthorizedSignature& refusal) {
    if (refusal.Cause() == nullptr)
        return false;
    try {
        refusal.Cause()->Rethrow();
    } catch (const Cause&) {
        return true;
    } catch (...) {
    }
    return false;
}

std::string Text(TextRange text) {
    return std::string(text.View());
}

// What a reading was refused with, its own type kept; null when it was accepted.
std::shared_ptr<NoAuthorizedSignature> RefusalOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const NoVerifiedSignature& refusal) {
        return std::make_shared<NoVerifiedSignature>(refusal);
    } catch (const NoAuthorizedSignature& refusal) {
        return std::make_shared<NoAuthorizedSignature>(refusal);
    }
    return nullptr;
}

bool IsNotVerified(const std::shared_ptr<NoAuthorizedSignature>& refusal) {
    return dynamic_cast<const NoVerifiedSignature*>(refusal.get()) != nullptr;
}

class PKCS7SignatureVerifierTest : public ::testing::Test {
public: // the cases' lambdas use it too
    void SetUp() override {
        UseNormalCrypto();
        RegisterExceptionCaptureOf<ChainRefused>();
        policy.AddTrusted(root.certificate.Get());
    }

    const std::string content = "Content-Type: text/plain\r\n\r\nsigned masthead\r\n";
    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    pki::Identity ca = pki::MakeAuthority(root, pki::CommonName("Registrar"));
    pki::Identity signer = pki::MakeLeaf(ca, pki::CommonName("Signer"));
    RecordingPolicy policy;
    PKCS7SignatureVerifier verifier;
    DefaultDigestPolicyAfterwards restoreDigestPolicy;

    // A signature of one signer with the CA's certificate inside.
    pki::PKCS7SignatureSpec OneSigner(const pki::Identity& who, std::string digest = "sha256") {
        pki::PKCS7SignatureSpec spec;
        spec.signers.push_back({.identity = who, .digest = std::move(digest)});
        spec.certificates = {ca.certificate};
        return spec;
    }
    pki::PKCS7Signature Sign(const pki::PKCS7SignatureSpec& spec) {
        return pki::SignPKCS7(content, spec);
    }

    // Reads one document: the signatures, then `read` as its content.
    std::uint32_t Read(const std::vector<pki::PKCS7Signature>& signatures,
                       SignatureAcceptancePolicy& with, const std::string& read,
                       std::set<int> algorithms = {SHA1NID, SHA256NID}) {
        verifier.Reset();
        for (const auto& signature : signatures)
            verifier.AddSignature(ParsedSignature(signature));
        HashSet digests;
        DigestContent(digests, read, std::move(algorithms));
        verifier.Verify(digests);
        verifier.Authorize(with);
        return verifier.CheckAuthorized();
    }
    std::uint32_t Read(const std::vector<pki::PKCS7Signature>& signatures) {
        return Read(signatures, policy, content);
    }
};

TEST_F(PKCS7SignatureVerifierTest, AcceptsASignerWhoseChainLeadsToATrustedRoot) {
    EXPECT_EQ(Read({Sign(OneSigner(signer))}), 1u);
    ASSERT_EQ(policy.chains.size(), 1u);
    EXPECT_EQ(policy.chains[0], (std::vector<std::string>{"CN=Signer", "CN=Registrar", "CN=Root"}));
    // The same verifier reads the next document.
    EXPECT_EQ(Read({Sign(OneSigner(signer, "sha1"))}), 1u);
}

TEST_F(PKCS7SignatureVerifierTest, RefusesWhatThePolicyRules) {
    auto plain = [](PKCS7SignatureVerifierTest& t) { return t.Sign(t.OneSigner(t.signer)); };
    auto signedBy = [](pki::CertificateSpec spec) {
        return [spec](PKCS7SignatureVerifierTest& t) {
            pki::Key key = pki::Key::Generate();
            return t.Sign(t.OneSigner({pki::IssueCertificate(spec, key, t.ca), key}));
        };
    };
    pki::CertificateSpec expired = pki::LeafSpec(pki::CommonName("Expired"));
    expired.notBefore = pki::Now() - days(30);
    expired.notAfter = pki::Now() - days(1);
    pki::CertificateSpec server = pki::LeafSpec(pki::CommonName("Server"));
    server.extendedKeyUsage = {"serverAuth"};
    auto revoked = [](PKCS7SignatureVerifierTest& t) {
        pki::PKCS7SignatureSpec spec = t.OneSigner(t.signer);
        pki::RevocationListSpec list;
        list.revoked = {{.serial = t.signer.certificate.SerialNumber()}};
        spec.revocationLists = {pki::IssueRevocationList(list, t.ca)};
        return t.Sign(spec);
    };
    struct Case {
        const char* what;
        std::function<pki::PKCS7Signature(PKCS7SignatureVerifierTest&)> sign;
        bool trustRoot;
        bool refuse;
        bool ignoreValidity;
        const char* cause; // a text of the cause; null: accepted
    };
    const Case cases[] = {
        {"a trusted chain", plain, true, false, false, nullptr},
        {"an untrusted root", plain, false, false, false, "X509VerifyError<20>"},
        {"the policy's refusal", plain, true, true, false, "ChainRefused"},
        {"an expired signer", signedBy(expired), true, false, false, "X509VerifyError<10>"},
        {"an expired signer, validity ignored", signedBy(expired), true, false, true, nullptr},
        {"a certificate not for signing", signedBy(server), true, false, false,
         "X509VerifyError<26>"},
        {"a revoked signer", revoked, true, false, false, "CertificateRevoked"},
    };
    for (const auto& c : cases) {
        RecordingPolicy fresh;
        fresh.AddTrusted(c.trustRoot ? root.certificate.Get()
                                     : pki::MakeRoot(pki::CommonName("Root")).certificate.Get());
        fresh.refuse = c.refuse;
        if (c.ignoreValidity)
            fresh.IgnoreValidityPeriod();
        const pki::PKCS7Signature signature = c.sign(*this);
        if (c.cause == nullptr) {
            EXPECT_EQ(Read({signature}, fresh, content), 1u) << c.what;
            EXPECT_EQ(fresh.chains.size(), 1u) << c.what;
            continue;
        }
        const auto refusal = RefusalOf([&] { Read({signature}, fresh, content); });
        ASSERT_TRUE(refusal) << c.what << ": accepted";
        EXPECT_NE(Text(refusal->MessageText()).find(c.cause), std::string::npos)
            << c.what << ": " << Text(refusal->MessageText());
        EXPECT_TRUE(fresh.chains.empty()) << c.what;
    }
}

TEST_F(PKCS7SignatureVerifierTest, RefusalsKeepTheirTypeAsCause) {
    policy.refuse = true;
    auto refusal = RefusalOf([&] { Read({Sign(OneSigner(signer))}); });
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(CauseIs<ChainRefused>(*refusal));
    EXPECT_FALSE(CauseIs<CertificateRevoked>(*refusal));
    policy.refuse = false;
    pki::PKCS7SignatureSpec spec = OneSigner(signer);
    pki::RevocationListSpec list;
    list.revoked = {{.serial = signer.certificate.SerialNumber()}};
    spec.revocationLists = {pki::IssueRevocationList(list, ca)};
    refusal = RefusalOf([&] { Read({Sign(spec)}); });
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(CauseIs<CertificateRevoked>(*refusal));
}

TEST_F(PKCS7SignatureVerifierTest, TamperedContentFailsWithTheLibrarysReasonsAndLeavesNoneQueued) {
    verifier.AddSignature(ParsedSignature(Sign(OneSigner(signer))));
    HashSet digests;
    DigestContent(digests, content + "tampered");
    verifier.Verify(digests);
    // The failure's text was taken when it was kept: nothing is left for a later message.
    EXPECT_EQ(ERR_peek_error(), 0u);
    verifier.Authorize(policy);
    const auto refusal = RefusalOf([&] { verifier.CheckAuthorized(); });
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(CauseIs<PKCS7SignatureVerifyFailed>(*refusal));
    const std::string text = Text(refusal->MessageText());
    EXPECT_NE(text.find("digest failure"), std::string::npos) << text;
    EXPECT_NE(text.find("PKCS7SignatureVerifyFailed"), std::string::npos) << text;
    EXPECT_EQ(std::string(refusal->what()), text);
    EXPECT_TRUE(policy.chains.empty());
}

TEST_F(PKCS7SignatureVerifierTest, DigestsThePolicyDoesNotAllow) {
    const auto refusal = RefusalOf([&] {
        Read({Sign(OneSigner(signer, "sha512"))}, policy, content, {SHA256NID, SHA512NID});
    });
    ASSERT_TRUE(refusal);
    const std::string text = Text(refusal->MessageText());
    const std::string ending = " (Digest Algorithm \"sha512\" not allowed or invalid)";
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    EXPECT_TRUE(CauseIs<NoAuthorizedDigestAlgorithm>(*refusal));
    GetDigestPolicy().Set({"sha256"}, {"SHA-256"});
    EXPECT_EQ(Read({Sign(OneSigner(signer))}), 1u);
    EXPECT_THROW(Read({Sign(OneSigner(signer, "sha1"))}), NoAuthorizedSignature);
}

TEST_F(PKCS7SignatureVerifierTest, SignaturesWithoutUsableSignersAreNotVerified) {
    pki::PKCS7SignatureSpec embedded = OneSigner(signer);
    embedded.detached = false;
    const struct {
        const char* what;
        pki::PKCS7Signature signature;
        std::set<int> digests;
    } cases[] = {
        {"content inside the signature", Sign(embedded), {SHA256NID}},
        {"no digest of the signer's algorithm", Sign(OneSigner(signer, "sha384")), {SHA256NID}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Read({c.signature}, policy, content, c.digests), NoVerifiedSignature)
            << c.what;
    EXPECT_THROW(Read({}), NoVerifiedSignature);
    // Data that is not signed data at all.
    verifier.Reset();
    verifier.AddSignature(AutoPKCS7(PKCS7_new()));
    verifier.AddSignature(AutoPKCS7());
    HashSet digests;
    DigestContent(digests, content);
    verifier.Verify(digests);
    verifier.Authorize(policy);
    EXPECT_THROW(verifier.CheckAuthorized(), NoVerifiedSignature);
}

TEST_F(PKCS7SignatureVerifierTest, OneGoodSignerIsEnough) {
    pki::Identity second = pki::MakeLeaf(ca, pki::CommonName("Second"));
    pki::PKCS7SignatureSpec broken = OneSigner(signer);
    broken.signers[0].corruptSignature = true;
    // Two signature parts, the first broken.
    EXPECT_EQ(Read({Sign(broken), Sign(OneSigner(second))}), 1u);
    // One part with two signers, one broken.
    pki::PKCS7SignatureSpec both = OneSigner(second);
    both.signers.push_back({.identity = signer, .digest = "sha1", .corruptSignature = true});
    EXPECT_EQ(Read({Sign(both)}), 1u);
    // Two good signers are two.
    both.signers[1].corruptSignature = false;
    EXPECT_EQ(Read({Sign(both)}), 2u);
    // Two verified signers, one accepted: the count is of the verified ones.
    const pki::Identity stranger =
        pki::MakeLeaf(pki::MakeRoot(pki::CommonName("Root")), pki::CommonName("Stranger"));
    pki::PKCS7SignatureSpec strangerToo = OneSigner(second);
    strangerToo.signers.push_back({.identity = stranger});
    policy.chains.clear();
    EXPECT_EQ(Read({Sign(strangerToo)}), 2u);
    EXPECT_EQ(policy.chains.size(), 1u) << "the stranger's chain was accepted";
    // Only broken ones: the last failure is the cause.
    const auto refusal = RefusalOf([&] { Read({Sign(broken)}); });
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(CauseIs<PKCS7SignatureVerifyFailed>(*refusal));
}

TEST_F(PKCS7SignatureVerifierTest, DualSignaturesTiedByTheirAttributes) {
    pki::PKCS7SignatureSpec spec;
    spec.signers = {{.identity = signer, .digest = "sha256", .multipleSignatures = {{.signer = 1}}},
                    {.identity = signer, .digest = "sha1", .multipleSignatures = {{.signer = 0}}}};
    spec.certificates = {ca.certificate};
    EXPECT_EQ(Read({Sign(spec)}), 2u);
    spec.signers[0].multipleSignatures[0].corruptHash = true;
    EXPECT_EQ(Read({Sign(spec)}), 1u);
    spec.signers[1].multipleSignatures[0].corruptHash = true;
    const auto refusal = RefusalOf([&] { Read({Sign(spec)}); });
    ASSERT_TRUE(refusal);
    EXPECT_NE(Text(refusal->MessageText()).find("VerifyMultiSignaturesFailed"), std::string::npos)
        << Text(refusal->MessageText());
}

TEST_F(PKCS7SignatureVerifierTest, APolicyOfAnotherKindAcceptsNothing) {
    OtherPolicy other;
    const auto refusal = RefusalOf([&] { Read({Sign(OneSigner(signer))}, other, content); });
    ASSERT_TRUE(refusal);
    EXPECT_FALSE(IsNotVerified(refusal)) << "the signer verified";
    EXPECT_EQ(refusal->Cause(), nullptr);
    EXPECT_EQ(Text(refusal->MessageText()), Text(TypeNameText(typeid(NoAuthorizedSignature))));
}

TEST_F(PKCS7SignatureVerifierTest, SignaturesOfTheOpensslCommand) {
    testing_support::TemporaryDirectory files;
    const std::string contentFile = files.Put("content", content);
    for (const char* digest : {"sha256", "sha1"}) {
        for (bool detached : {true, false}) {
            std::vector<std::string> arguments = {"smime",
                                                  "-sign",
                                                  "-binary",
                                                  "-md",
                                                  digest,
                                                  "-in",
                                                  contentFile,
                                                  "-signer",
                                                  files.Put("signer.pem", signer.certificate.Pem()),
                                                  "-inkey",
                                                  files.Put("signer.key", signer.key.PrivatePem()),
                                                  "-certfile",
                                                  files.Put("ca.pem", ca.certificate.Pem()),
                                                  "-outform",
                                                  "DER",
                                                  "-out",
                                                  files / "signature.der"};
            if (!detached)
                arguments.push_back("-nodetach");
            const auto run = testing_support::OpenSSL(arguments);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const auto signature =
                pki::PKCS7Signature::FromDer(pki::ReadFileBytes(files / "signature.der"));
            if (detached)
                EXPECT_EQ(Read({signature}), 1u) << digest;
            else
                EXPECT_THROW(Read({signature}), NoVerifiedSignature) << digest;
        }
    }
}

TEST_F(PKCS7SignatureVerifierTest, TheBuildersSignaturesAreOnesOpensslAccepts) {
    const pki::PKCS7Signature signature = Sign(OneSigner(signer));
    EXPECT_EQ(Read({signature}), 1u);
    testing_support::TemporaryDirectory files;
    const auto run = testing_support::OpenSSL(
        {"smime", "-verify", "-binary", "-inform", "DER", "-in",
         files.Put("signature.der", signature.Der()), "-content", files.Put("content", content),
         "-CAfile", files.Put("root.pem", root.certificate.Pem()), "-out", "/dev/null"});
    EXPECT_EQ(run.output, "Verification successful\n");
}

TEST_F(PKCS7SignatureVerifierTest, ResetKeepsTheLastFailure) {
    pki::PKCS7SignatureSpec broken = OneSigner(signer);
    broken.signers[0].corruptSignature = true;
    EXPECT_THROW(Read({Sign(broken)}), NoAuthorizedSignature);
    // The failure went with that report; a document without signature is not verified.
    EXPECT_THROW(Read({}), NoVerifiedSignature);
    // A failure of a document that was accepted is still reported with the next one.
    pki::PKCS7SignatureSpec mixed = OneSigner(signer);
    mixed.signers.push_back({.identity = signer, .corruptSignature = true});
    EXPECT_EQ(Read({Sign(mixed)}), 1u);
    const auto refusal = RefusalOf([&] { Read({}); });
    ASSERT_TRUE(refusal);
    EXPECT_FALSE(IsNotVerified(refusal)) << "the kept failure was dropped";
    EXPECT_TRUE(CauseIs<PKCS7SignatureVerifyFailed>(*refusal));
}

} // namespace
