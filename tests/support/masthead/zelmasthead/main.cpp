// zelmasthead: writes a signed site masthead, for shell and Node.js fixtures and the demo. Test
// and demo tooling beside the writer it runs; the service only reads mastheads.
#include "support/CommandOptions.h"
#include "support/masthead/MastheadSigner.h"
#include "support/pki/FileBytes.h"

#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testing_support::masthead;

namespace {

constexpr const char kUsage[] =
    "usage: zelmasthead --out FILE --root CERT --root-key KEY [options]\n"
    "  --gather-url URL        X-Pravel-Site-Gather-URL, and the site certificate's GatherURL:\n"
    "  --fips 0|1              X-ZEL-Require-FIPS-Cryptography (left out when not given)\n"
    "  --site-name NAME        X-Pravel-Site-Name and the certificate's Sitename:\n"
    "  --organization NAME     Organization and the certificate's organization\n"
    "  --server HOST           the certificate's Server: (default: the gather URL's host)\n"
    "  --kind action|action-eval|consumer|enterprise   the signer's chain (default action)\n"
    "  --header 'Name: value'  a further masthead header field (repeatable)\n"
    "  --operator SEQ,CN,TYPE,DBNAME,ACTIONS[,DBIS]   an operator list record (repeatable)\n"
    "  --text TEXT             the main text (default \"NerioService test masthead\")\n"
    "  --image-bytes N         an image part of N bytes\n"
    "  --digest D              the signature's digest (default sha256)\n"
    "  --nested                a second signed layer around the masthead\n"
    "  --lf                    Unix line ends in the file\n";

using testing_support::CommandOptions;
using UsageError = testing_support::CommandUsageError;

const std::set<std::string> kValued = {"--out",    "--root",        "--root-key", "--gather-url",
                                       "--fips",   "--site-name",   "--server",   "--kind",
                                       "--header", "--operator",    "--text",     "--image-bytes",
                                       "--digest", "--organization"};
const std::set<std::string> kFlags = {"--nested", "--lf"};

MastheadSignerKind KindFromName(const std::string& name) {
    static const std::map<std::string, MastheadSignerKind> kinds = {
        {"action", MastheadSignerKind::ActionSite},
        {"action-eval", MastheadSignerKind::ActionSiteEvaluation},
        {"consumer", MastheadSignerKind::Consumer},
        {"enterprise", MastheadSignerKind::Enterprise}};
    auto found = kinds.find(name);
    if (found == kinds.end())
        throw UsageError("unknown kind " + name);
    return found->second;
}

std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        items.push_back(text.substr(start, comma - start));
    items.push_back(text.substr(start));
    return items;
}

OperatorRecord OperatorFromText(const std::string& text) {
    const std::vector<std::string> fields = SplitAtCommas(text);
    if (fields.size() != 5 && fields.size() != 6)
        throw UsageError("not an operator record: " + text);
    return {fields[0], fields[1], fields[2],
            fields[3], fields[4], fields.size() == 6 ? fields[5] : ""};
}

HeaderField HeaderFromText(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("not a header field: " + text);
    const std::size_t value = text.find_first_not_of(" \t", colon + 1);
    return {text.substr(0, colon), value == std::string::npos ? "" : text.substr(value)};
}

// The host of "scheme://host:port/...", brackets of an IPv6 host kept.
std::string HostOf(const std::string& url) {
    const std::size_t authority = url.find("//");
    if (authority == std::string::npos)
        return {};
    const std::size_t begin = authority + 2;
    const std::size_t end = url.find_first_of(url[begin] == '[' ? "]" : ":/?#", begin);
    if (end == std::string::npos)
        return url.substr(begin);
    return url.substr(begin, end - begin + (url[begin] == '[' ? 1 : 0));
}

void Write(int argc, char** argv) {
    const CommandOptions options(argc, argv, 1, kValued, kFlags);
    const std::string gatherURL = options.Optional("--gather-url", "");
    const std::string siteName = options.Optional("--site-name", "");
    const std::string organization = options.Optional("--organization", "Tavrin Test Site");

    MastheadSpec spec;
    if (!gatherURL.empty())
        spec.headers.push_back({kGatherURLHeader, gatherURL});
    if (!siteName.empty())
        spec.headers.push_back({kSiteNameHeader, siteName});
    if (!organization.empty())
        spec.headers.push_back({kOrganizationHeader, organization});
    if (options.Has("--fips"))
        spec.headers.push_back({kFipsHeader, options.Required("--fips")});
    for (const std::string& header : options.All("--header"))
        spec.headers.push_back(HeaderFromText(header));
    std::vector<OperatorRecord> operators;
    for (const std::string& record : options.All("--operator"))
        operators.push_back(OperatorFromText(record));
    spec.parts = UsualMastheadParts(options.Optional("--text", "NerioService test masthead"),
                                    operators, std::stoull(options.Optional("--image-bytes", "0")));

    MastheadChainSpec chain;
    chain.kind = KindFromName(options.Optional("--kind", "action"));
    chain.gatherURL = gatherURL;
    chain.server = options.Optional("--server", HostOf(gatherURL));
    chain.siteName = siteName;
    chain.organization = organization;
    const MastheadSigner signer = MakeMastheadSigner(
        ReadIdentityFiles(options.Required("--root"), options.Required("--root-key")), chain);

    SignedMastheadOptions signing;
    signing.digest = options.Optional("--digest", "sha256");
    signing.nested = options.Has("--nested");
    signing.bareLineFeeds = options.Has("--lf");
    testing_support::pki::WriteFileBytes(options.Required("--out"),
                                         SignedMastheadFile(spec, signer, signing));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        Write(argc, argv);
        return 0;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "zelmasthead: %s\n%s", error.what(), kUsage);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelmasthead: %s\n", error.what());
        return 1;
    }
}
