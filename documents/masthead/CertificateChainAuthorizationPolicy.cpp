#include "documents/masthead/CertificateChainAuthorizationPolicy.h"

#include "crypto/x509/AutoX509.h"
#include "documents/masthead/CertificateNameFields.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/url/URLInfo.h"

#include <string_view>

namespace {

// Counted from the root: 1 is the registrar, 2 the site certificate.
const X509* AboveRoot(const AutoX509Stack& chain, int steps) {
    return sk_X509_value(chain.Get(), chain.Count() - 1 - steps);
}
const X509* Registrar(const AutoX509Stack& chain) {
    return AboveRoot(chain, 1);
}
const X509* Site(const AutoX509Stack& chain) {
    return AboveRoot(chain, 2);
}

bool RegistrarNameBegins(const AutoX509Stack& chain, std::string_view prefix) {
    return GetSubjectCommonName(Registrar(chain)).View().starts_with(prefix);
}

// The site certificate names this very site: gather URL, site name and organization.
bool NamesTheSite(const X509* site, const MastheadHeaderSet& headers) {
    return TextEquals(GetCertificateGatherURL(site), headers.gatherURL.Text()) &&
           TextEquals(GetCertificateSitename(site), headers.siteName.Text()) &&
           TextEquals(GetSubjectOrganizationName(site), headers.organization.Text());
}

bool HasSerialNumber(const X509* site) {
    return GetX509SerialNumber(site) != 0;
}

} // namespace

bool ConsumerMastheadSignaturePolicy::Authorize(const AutoX509Stack& chain) {
    const int count = chain.Count();
    return (count == 3 || count == 4) &&
           TextEquals(GetSubjectCommonName(Registrar(chain)), ConsumerRegistrarName) &&
           NamesTheSite(Site(chain), headers_);
}

bool EnterpriseMastheadSignaturePolicy::Authorize(const AutoX509Stack& chain) {
    return chain.Count() == 3 && RegistrarNameBegins(chain, EnterpriseRegistrarPrefix) &&
           NamesTheSite(Site(chain), headers_) && !headers_.siteName.IsEmpty() &&
           !headers_.gatherURL.IsEmpty() && !headers_.organization.IsEmpty() &&
           HasSerialNumber(Site(chain));
}

bool ActionMastheadSignaturePolicy::Authorize(const AutoX509Stack& chain) {
    if (chain.Count() != 3 || !(RegistrarNameBegins(chain, ActionRegistrarPrefix) ||
                                RegistrarNameBegins(chain, ActionEvaluationRegistrarPrefix)))
        return false;
    const X509* site = Site(chain);
    const TextRange server = GetCertificateServer(site);
    const URLInfo gatherURL(headers_.gatherURL.Text());
    if (server.IsEmpty() || !gatherURL.HasAuthority())
        return false;
    const TextRange host = gatherURL.Host();
    return !host.IsEmpty() && EqualsIgnoringAsciiCase(host, server) &&
           !GetSubjectOrganizationName(site).IsEmpty() && HasSerialNumber(site);
}
