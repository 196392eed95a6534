#include "service/ServiceMasthead.h"

#include "support/RegistryValues.h"
#include "support/masthead/MastheadSigner.h"
#include "support/pki/Name.h"

#include <filesystem>
#include <fstream>

namespace service_tests {

namespace {

namespace masthead = testing_support::masthead;
namespace pki = testing_support::pki;

const pki::Identity& TrustedRoot() {
    static const pki::Identity root =
        masthead::ReadIdentityFiles(std::string(ZEL_TRUST_DATA_DIR) + "/trusted-root.pem",
                                    std::string(ZEL_TRUST_DATA_DIR) + "/trusted-root.key");
    return root;
}

const pki::Identity& UntrustedRoot() {
    static const pki::Identity root = pki::MakeRoot(pki::CommonName("Untrusted Root"));
    return root;
}

// The host of "https://host:port/...", which the site certificate names as its server.
std::string HostOf(const std::string& url) {
    const std::size_t begin = url.find("//") + 2;
    return url.substr(begin, url.find_first_of(":/", begin) - begin);
}

} // namespace

void SetMastheadStorage(const std::string& folder) {
    testing_support::WriteRawValue(
        win32::HKEY_LOCAL_MACHINE,
        u"SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions", u"StoragePath",
        win32::REG_SZ, testing_support::Utf16Data(std::u16string(folder.begin(), folder.end())));
}

void WriteMasthead(const std::string& folder, const MastheadChoice& choice) {
    masthead::MastheadSpec spec;
    spec.headers = {{masthead::kGatherURLHeader, choice.gatherURL},
                    {masthead::kSiteNameHeader, "ActionSite"},
                    {masthead::kOrganizationHeader, "Tavrin Test Site"},
                    {masthead::kFipsHeader, choice.fips ? "1" : "0"}};
    spec.headers.insert(spec.headers.end(), choice.headers.begin(), choice.headers.end());
    spec.parts = masthead::UsualMastheadParts("NerioService test masthead", {});
    masthead::MastheadChainSpec chain;
    chain.gatherURL = choice.gatherURL;
    chain.server = HostOf(choice.gatherURL);
    chain.siteName = "ActionSite";
    const masthead::MastheadSigner signer = masthead::MakeMastheadSigner(
        choice.untrustedSigner ? UntrustedRoot() : TrustedRoot(), chain);
    const std::string file = folder + "/RavevoRade.ktvp";
    std::ofstream(file + ".new", std::ios::binary) << masthead::SignedMastheadFile(spec, signer);
    std::filesystem::rename(file + ".new", file);
}

} // namespace service_tests
