#include "support/pki/Certificate.h"

#include "support/pki/KeyIdentifiers.h"
#include "support/pki/OpenSSLHandles.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace testing_support::pki {

using namespace detail;

namespace {

X509_EXTENSION* BasicConstraintsExtension(const BasicConstraints& wanted) {
    Holder<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free> value(
        Check(BASIC_CONSTRAINTS_new(), "making basic constraints"));
    value->ca = wanted.ca ? 0xFF : 0;
    if (wanted.pathLength) {
        value->pathlen = Check(ASN1_INTEGER_new(), "making basic constraints");
        Check(ASN1_INTEGER_set(value->pathlen, *wanted.pathLength), "making basic constraints");
    }
    return X509V3_EXT_i2d(NID_basic_constraints, wanted.critical ? 1 : 0, value.get());
}

X509_EXTENSION* KeyUsageExtension(const KeyUsage& wanted) {
    Holder<ASN1_BIT_STRING, ASN1_BIT_STRING_free> bits(
        Check(ASN1_BIT_STRING_new(), "making key usage"));
    for (int bit = 0; bit < 9; ++bit) {
        if (wanted.bits & (1u << bit))
            Check(ASN1_BIT_STRING_set_bit(bits.get(), bit, 1), "making key usage");
    }
    return X509V3_EXT_i2d(NID_key_usage, wanted.critical ? 1 : 0, bits.get());
}

X509_EXTENSION* ExtendedKeyUsageExtension(const std::vector<std::string>& purposes) {
    Holder<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free> value(
        Check(sk_ASN1_OBJECT_new_null(), "making extended key usage"));
    for (const auto& purpose : purposes) {
        auto object = ObjectFromText(purpose);
        Check(sk_ASN1_OBJECT_push(value.get(), object.get()), "making extended key usage");
        object.release();
    }
    return X509V3_EXT_i2d(NID_ext_key_usage, 0, value.get());
}

X509_EXTENSION* SubjectAltNameExtension(const std::vector<AltName>& names) {
    Holder<GENERAL_NAMES, GENERAL_NAMES_free> value(
        Check(GENERAL_NAMES_new(), "making subject alternative names"));
    for (const auto& name : names) {
        Holder<GENERAL_NAME, GENERAL_NAME_free> general(
            Check(GENERAL_NAME_new(), "making a subject alternative name"));
        if (name.kind == AltName::Kind::Ip) {
            ASN1_OCTET_STRING* address =
                Check(a2i_IPADDRESS(name.value.c_str()), "reading the address " + name.value);
            GENERAL_NAME_set0_value(general.get(), GEN_IPADD, address);
        } else {
            int type = name.kind == AltName::Kind::Dns     ? GEN_DNS
                       : name.kind == AltName::Kind::Email ? GEN_EMAIL
                                                           : GEN_URI;
            ASN1_IA5STRING* text = Check(ASN1_IA5STRING_new(), "making a subject alternative name");
            GENERAL_NAME_set0_value(general.get(), type, text);
            Check(ASN1_STRING_set(text, name.value.data(), static_cast<int>(name.value.size())),
                  "making a subject alternative name");
        }
        Check(sk_GENERAL_NAME_push(value.get(), general.get()), "making subject alternative names");
        general.release();
    }
    return X509V3_EXT_i2d(NID_subject_alt_name, 0, value.get());
}

// Signs the certificate `spec` describes. The issuer is null for a self-signed one.
Certificate Issue(const CertificateSpec& spec, const Key& subjectKey, const Identity* issuer) {
    Holder<X509, X509_free> certificate(Check(X509_new(), "making a certificate"));
    X509* x = certificate.get();
    Check(X509_set_version(x, spec.version - 1), "setting the version");
    IntegerHolder serial((spec.serial ? *spec.serial : Serial::Random()).Make());
    Check(X509_set_serialNumber(x, serial.get()), "setting the serial");
    NameHolder subject(MakeX509Name(spec.subject));
    Check(X509_set_subject_name(x, subject.get()), "setting the subject");
    if (spec.issuerName) {
        NameHolder issuerName(MakeX509Name(*spec.issuerName));
        Check(X509_set_issuer_name(x, issuerName.get()), "setting the issuer");
    } else {
        Check(X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->certificate.Get())
                                             : subject.get()),
              "setting the issuer");
    }
    TimeHolder notBefore(spec.notBefore.Make());
    TimeHolder notAfter(spec.notAfter.Make());
    Check(X509_set1_notBefore(x, notBefore.get()), "setting the start of validity");
    Check(X509_set1_notAfter(x, notAfter.get()), "setting the end of validity");
    Check(X509_set_pubkey(x, subjectKey.Get()), "setting the public key");

    ExtensionList extensions;
    if (spec.basicConstraints)
        extensions.Add(BasicConstraintsExtension(*spec.basicConstraints),
                       "making basic constraints");
    if (spec.keyUsage)
        extensions.Add(KeyUsageExtension(*spec.keyUsage), "making key usage");
    if (!spec.extendedKeyUsage.empty())
        extensions.Add(ExtendedKeyUsageExtension(spec.extendedKeyUsage),
                       "making extended key usage");
    if (!spec.subjectAltNames.empty())
        extensions.Add(SubjectAltNameExtension(spec.subjectAltNames),
                       "making subject alternative names");
    if (spec.keyIdentifiers) {
        OctetStringHolder own(MakeOctetString(subjectKey.Identifier()));
        extensions.Add(X509V3_EXT_i2d(NID_subject_key_identifier, 0, own.get()),
                       "making a subject key identifier");
        extensions.Add(AuthorityKeyIdentifierExtension(issuer ? IssuerKeyIdentifier(*issuer)
                                                              : subjectKey.Identifier()),
                       "making an authority key identifier");
    }
    extensions.Merge(spec.extensions);
    for (X509_EXTENSION* extension : extensions.Items())
        Check(X509_add_ext(x, extension, -1), "adding an extension");

    const Key& signer = issuer ? issuer->key : subjectKey;
    Check(X509_sign(x, signer.Get(), DigestByName(spec.digest)), "signing a certificate");
    // Parsed again, so that it carries what the library caches when it reads a certificate.
    return Certificate::FromDer(EncodeDer(i2d_X509, x, "encoding a certificate"));
}

} // namespace

Certificate::Certificate(X509* certificate) : certificate_(certificate, X509_free) {}

Certificate Certificate::FromPem(std::string_view pem) {
    return Certificate(ReadPem(PEM_read_bio_X509, pem, "reading a PEM certificate"));
}

Certificate Certificate::FromDer(std::string_view der) {
    return Certificate(DecodeDer(d2i_X509, der, "reading a DER certificate"));
}

Serial Certificate::SerialNumber() const {
    BigNumberHolder number(
        Check(ASN1_INTEGER_to_BN(X509_get0_serialNumber(Get()), nullptr), "reading a serial"));
    Serial serial;
    serial.magnitude.resize(static_cast<std::size_t>(BN_num_bytes(number.get())));
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(serial.magnitude.data()));
    serial.negative = BN_is_negative(number.get()) != 0;
    return serial;
}

std::string Certificate::Der() const {
    return EncodeDer(i2d_X509, Get(), "encoding a certificate");
}

std::string Certificate::Pem() const {
    return EncodePem(PEM_write_bio_X509, Get(), "writing a PEM certificate");
}

std::vector<Certificate> CertificatesFromPem(std::string_view pem) {
    auto bio = ReadOnlyBIO(pem);
    std::vector<Certificate> certificates;
    while (X509* read = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certificates.push_back(Certificate(read));
    ERR_clear_error(); // the end of the text
    return certificates;
}

CertificateSpec AuthoritySpec(Name subject) {
    CertificateSpec spec;
    spec.subject = std::move(subject);
    spec.basicConstraints = BasicConstraints{};
    spec.keyUsage = KeyUsage{KeyCertSign | CrlSign};
    return spec;
}

CertificateSpec LeafSpec(Name subject) {
    CertificateSpec spec;
    spec.subject = std::move(subject);
    spec.basicConstraints = BasicConstraints{.ca = false};
    spec.keyUsage = KeyUsage{DigitalSignature};
    return spec;
}

Certificate IssueCertificate(const CertificateSpec& spec, const Key& subjectKey,
                             const Identity& issuer) {
    return Issue(spec, subjectKey, &issuer);
}

Certificate SelfSignCertificate(const CertificateSpec& spec, const Key& key) {
    return Issue(spec, key, nullptr);
}

Identity MakeRoot(Name subject, KeyType keyType) {
    return MakeRoot(std::move(subject), Key::Generate(keyType));
}

Identity MakeRoot(Name subject, const Key& key) {
    return {SelfSignCertificate(AuthoritySpec(std::move(subject)), key), key};
}

Identity MakeAuthority(const Identity& issuer, Name subject, KeyType keyType) {
    return MakeAuthority(issuer, std::move(subject), Key::Generate(keyType));
}

Identity MakeAuthority(const Identity& issuer, Name subject, const Key& key) {
    return {IssueCertificate(AuthoritySpec(std::move(subject)), key, issuer), key};
}

Identity MakeLeaf(const Identity& issuer, Name subject, KeyType keyType) {
    return MakeLeaf(issuer, std::move(subject), Key::Generate(keyType));
}

Identity MakeLeaf(const Identity& issuer, Name subject, const Key& key) {
    return {IssueCertificate(LeafSpec(std::move(subject)), key, issuer), key};
}

} // namespace testing_support::pki
