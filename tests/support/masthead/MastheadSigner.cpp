#include "support/masthead/MastheadSigner.h"

#include "support/pki/FileBytes.h"
#include "support/pki/PKCS7Signature.h"

namespace testing_support::masthead {

namespace {

using namespace testing_support::pki;

// The "name" attribute type (2.5.4.41) of the site certificate's fields.
constexpr const char kNameField[] = "2.5.4.41";

std::string DefaultRegistrarName(MastheadSignerKind kind) {
    switch (kind) {
    case MastheadSignerKind::Consumer:
        return "Site Registration";
    case MastheadSignerKind::Enterprise:
        return "DezidudoveDizo Registrar: Test";
    case MastheadSignerKind::ActionSite:
        return "RavevoRade Registrar: Test";
    case MastheadSignerKind::ActionSiteEvaluation:
        return "RavevoRade RegistrarEval: Test";
    }
    return {};
}

Name SiteName(const MastheadChainSpec& spec) {
    Name name;
    if (!spec.organization.empty())
        name.push_back({"O", spec.organization});
    const std::pair<const char*, const std::string*> fields[] = {
        {"GatherURL:", &spec.gatherURL}, {"Server:", &spec.server}, {"Sitename:", &spec.siteName}};
    for (const auto& [prefix, value] : fields) {
        if (!value->empty())
            name.push_back({kNameField, prefix + *value});
    }
    name.push_back({"CN", "Masthead Site"});
    return name;
}

} // namespace

MastheadSigner MakeMastheadSigner(const Identity& root, const MastheadChainSpec& spec) {
    MastheadSigner signer;
    if (spec.withRegistrar) {
        signer.chain.push_back(MakeAuthority(
            root, CommonName(spec.registrarCommonName.value_or(DefaultRegistrarName(spec.kind)))));
    }
    CertificateSpec siteSpec =
        spec.signerBelowSite ? AuthoritySpec(SiteName(spec)) : LeafSpec(SiteName(spec));
    siteSpec.serial = spec.siteSerial;
    const Key siteKey = Key::Generate();
    const Identity& siteIssuer = spec.withRegistrar ? signer.chain.front() : root;
    signer.chain.insert(signer.chain.begin(),
                        {IssueCertificate(siteSpec, siteKey, siteIssuer), siteKey});
    if (spec.signerBelowSite) {
        signer.chain.insert(signer.chain.begin(),
                            MakeLeaf(signer.chain.front(), CommonName("Masthead Signer")));
    }
    return signer;
}

std::string SignMastheadContent(std::string_view content, const MastheadSigner& signer,
                                std::string_view digest) {
    PKCS7SignatureSpec spec;
    spec.signers.push_back({signer.Leaf(), std::string(digest)});
    for (std::size_t i = 1; i < signer.chain.size(); ++i)
        spec.certificates.push_back(signer.chain[i].certificate);
    return SignPKCS7(content, spec).Der();
}

std::string SignedMastheadFile(const MastheadSpec& spec, const MastheadSigner& signer,
                               const SignedMastheadOptions& options) {
    SignedMessageSpec signedSpec;
    signedSpec.micalg = options.micalg.value_or(MicalgName(options.digest));
    std::string message = MastheadMessage(spec);
    for (int layer = options.nested ? 2 : 1; layer > 0; --layer) {
        signedSpec.boundary = "zel-masthead-signed-" + std::to_string(layer);
        message = SignedMessage(message, {{SignMastheadContent(message, signer, options.digest)}},
                                signedSpec);
    }
    return options.bareLineFeeds ? WithBareLineFeeds(message) : message;
}

std::string MicalgName(std::string_view digest) {
    if (digest.starts_with("sha") && digest.size() > 3 && digest[3] != '-')
        return "sha-" + std::string(digest.substr(3));
    return std::string(digest);
}

Identity ReadIdentityFiles(const std::string& certificatePem, const std::string& keyPem) {
    return {Certificate::FromPem(ReadFileBytes(certificatePem)),
            Key::FromPem(ReadFileBytes(keyPem))};
}

} // namespace testing_support::masthead
