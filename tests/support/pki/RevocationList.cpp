#include "support/pki/RevocationList.h"

#include "support/pki/KeyIdentifiers.h"
#include "support/pki/OpenSSLHandles.h"

#include <openssl/pem.h>

namespace testing_support::pki {

using namespace detail;

namespace {

X509_REVOKED* MakeRevokedEntry(const RevokedEntry& wanted) {
    Holder<X509_REVOKED, X509_REVOKED_free> entry(Check(X509_REVOKED_new(), "making an entry"));
    IntegerHolder serial(wanted.serial.Make());
    Check(X509_REVOKED_set_serialNumber(entry.get(), serial.get()), "setting an entry's serial");
    TimeHolder date(wanted.revocationDate.Make());
    Check(X509_REVOKED_set_revocationDate(entry.get(), date.get()), "setting an entry's date");
    ExtensionList extensions;
    if (wanted.reason) {
        Holder<ASN1_ENUMERATED, ASN1_ENUMERATED_free> reason(
            Check(ASN1_ENUMERATED_new(), "making a reason code"));
        Check(ASN1_ENUMERATED_set(reason.get(), *wanted.reason), "making a reason code");
        extensions.Add(X509V3_EXT_i2d(NID_crl_reason, 0, reason.get()), "making a reason code");
    }
    extensions.Merge(wanted.extensions);
    for (X509_EXTENSION* extension : extensions.Items())
        Check(X509_REVOKED_add_ext(entry.get(), extension, -1), "adding an entry extension");
    return entry.release();
}

} // namespace

RevocationList::RevocationList(X509_CRL* list) : list_(list, X509_CRL_free) {}

RevocationList RevocationList::FromPem(std::string_view pem) {
    return RevocationList(ReadPem(PEM_read_bio_X509_CRL, pem, "reading a PEM revocation list"));
}

RevocationList RevocationList::FromDer(std::string_view der) {
    return RevocationList(DecodeDer(d2i_X509_CRL, der, "reading a DER revocation list"));
}

std::string RevocationList::Der() const {
    return EncodeDer(i2d_X509_CRL, Get(), "encoding a revocation list");
}

std::string RevocationList::Pem() const {
    return EncodePem(PEM_write_bio_X509_CRL, Get(), "writing a PEM revocation list");
}

RevocationList IssueRevocationList(const RevocationListSpec& spec, const Identity& issuer) {
    Holder<X509_CRL, X509_CRL_free> list(Check(X509_CRL_new(), "making a revocation list"));
    X509_CRL* crl = list.get();
    Check(X509_CRL_set_version(crl, spec.version - 1), "setting the version");
    if (spec.issuerName) {
        NameHolder name(MakeX509Name(*spec.issuerName));
        Check(X509_CRL_set_issuer_name(crl, name.get()), "setting the issuer");
    } else {
        Check(X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer.certificate.Get())),
              "setting the issuer");
    }
    TimeHolder lastUpdate(spec.lastUpdate.Make());
    Check(X509_CRL_set1_lastUpdate(crl, lastUpdate.get()), "setting the last update");
    if (spec.nextUpdate) {
        TimeHolder nextUpdate(spec.nextUpdate->Make());
        Check(X509_CRL_set1_nextUpdate(crl, nextUpdate.get()), "setting the next update");
    }
    for (const auto& wanted : spec.revoked) {
        Holder<X509_REVOKED, X509_REVOKED_free> entry(MakeRevokedEntry(wanted));
        Check(X509_CRL_add0_revoked(crl, entry.get()), "adding an entry");
        entry.release();
    }

    ExtensionList extensions;
    if (spec.authorityKeyIdentifier)
        extensions.Add(AuthorityKeyIdentifierExtension(IssuerKeyIdentifier(issuer)),
                       "making an authority key identifier");
    if (spec.number) {
        IntegerHolder number(spec.number->Make());
        extensions.Add(X509V3_EXT_i2d(NID_crl_number, 0, number.get()), "making a CRL number");
    }
    extensions.Merge(spec.extensions);
    for (X509_EXTENSION* extension : extensions.Items())
        Check(X509_CRL_add_ext(crl, extension, -1), "adding an extension");

    Check(X509_CRL_sign(crl, issuer.key.Get(), DigestByName(spec.digest)),
          "signing a revocation list");
    // Parsed again, so that it carries what the library caches when it reads a list.
    return RevocationList::FromDer(EncodeDer(i2d_X509_CRL, crl, "encoding a revocation list"));
}

} // namespace testing_support::pki
