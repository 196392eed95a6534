// zelpki: the test PKI builder as a command, for shell and Node.js fixtures that need PEM files:
// keys, certificates, revocation lists, detached PKCS7 signatures and the TLS set of the local
// servers. Test and demo tooling; the service never makes certificates.
#include "support/CommandOptions.h"
#include "support/pki/FileBytes.h"
#include "support/pki/PKCS7Signature.h"
#include "support/pki/TlsIdentities.h"
#include "support/pki/TrustDataFiles.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testing_support::pki;

namespace {

constexpr const char kUsage[] =
    "usage:\n"
    "  zelpki key  --out KEY [--type p256|rsa2048|rsa3072|rsa4096]\n"
    "  zelpki cert --out CERT --key KEY --subject NAME [--issuer CERT --issuer-key KEY]\n"
    "              [--ca] [--path-length N] [--serial HEX] [--not-before T] [--not-after T]\n"
    "              [--key-usage LIST] [--extended-key-usage LIST] [--san LIST]\n"
    "              [--issuer-name NAME] [--extension OID:critical|plain:HEXDER]... [--digest D]\n"
    "  zelpki crl  --out CRL --issuer CERT --issuer-key KEY [--revoke HEX]...\n"
    "              [--last-update T] [--next-update T] [--number N] [--digest D]\n"
    "  zelpki sign --out SIG --content FILE --signer CERT --signer-key KEY [--digest D]\n"
    "              [--certificate CERT]... [--crl CRL]... [--pem]\n"
    "  zelpki tls  --out-dir DIR [--type p256|rsa2048]\n"
    "  zelpki trust --out-dir DIR   (the test roots and equivalent-name pairs of the build)\n"
    "NAME: /C=DE/O=Example/CN=Host (\"/CN:printable=Host\" chooses the string type)\n"
    "T: now, +30d, -1d, +12h, -90s, or ASN.1 text YYMMDDHHMMSSZ / YYYYMMDDHHMMSSZ\n"
    "LIST: comma-separated; --san items DNS:name, IP:address, email:x, URI:x\n";

using testing_support::CommandOptions;
using UsageError = testing_support::CommandUsageError;

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

std::string HexBytes(const std::string& hex) {
    std::string digits = hex.size() % 2 ? "0" + hex : hex;
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        if (error != std::errc() || end != digits.data() + i + 2)
            throw UsageError("not hexadecimal: " + hex);
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

Serial SerialFromHex(const std::string& hex) {
    Serial serial;
    serial.magnitude = HexBytes(hex);
    return serial;
}

Time TimeFromText(const std::string& text) {
    if (text == "now")
        return Now();
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        long long count = 0;
        auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), count);
        if (error != std::errc() || end + 1 != text.data() + text.size())
            throw UsageError("not a time offset: " + text);
        const std::map<char, long long> units = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
        auto unit = units.find(*end);
        if (unit == units.end())
            throw UsageError("not a time offset: " + text);
        std::chrono::seconds offset(count * unit->second);
        return text[0] == '+' ? Now() + offset : Now() - offset;
    }
    if (text.size() == 13)
        return Time::UtcText(text);
    if (text.size() == 15)
        return Time::GeneralizedText(text);
    throw UsageError("not a time: " + text);
}

unsigned KeyUsageFromList(const std::string& list) {
    static const std::map<std::string, unsigned> kBits = {{"digitalSignature", DigitalSignature},
                                                          {"nonRepudiation", NonRepudiation},
                                                          {"keyEncipherment", KeyEncipherment},
                                                          {"dataEncipherment", DataEncipherment},
                                                          {"keyAgreement", KeyAgreement},
                                                          {"keyCertSign", KeyCertSign},
                                                          {"cRLSign", CrlSign},
                                                          {"encipherOnly", EncipherOnly},
                                                          {"decipherOnly", DecipherOnly}};
    unsigned bits = 0;
    for (const auto& item : SplitList(list)) {
        auto found = kBits.find(item);
        if (found == kBits.end())
            throw UsageError("unknown key usage " + item);
        bits |= found->second;
    }
    return bits;
}

std::vector<AltName> AltNamesFromList(const std::string& list) {
    static const std::map<std::string, AltName::Kind> kKinds = {{"DNS", AltName::Kind::Dns},
                                                                {"IP", AltName::Kind::Ip},
                                                                {"email", AltName::Kind::Email},
                                                                {"URI", AltName::Kind::Uri}};
    std::vector<AltName> names;
    for (const auto& item : SplitList(list)) {
        auto colon = item.find(':');
        auto kind = colon == std::string::npos ? kKinds.end() : kKinds.find(item.substr(0, colon));
        if (kind == kKinds.end())
            throw UsageError("not a subject alternative name: " + item);
        names.push_back({kind->second, item.substr(colon + 1)});
    }
    return names;
}

// "OID:critical:HEXDER" or "OID:plain:HEXDER".
Extension ExtensionFromText(const std::string& text) {
    auto first = text.find(':');
    auto second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        throw UsageError("not an extension: " + text);
    std::string criticality = text.substr(first + 1, second - first - 1);
    if (criticality != "critical" && criticality != "plain")
        throw UsageError("not an extension: " + text);
    return {text.substr(0, first), HexBytes(text.substr(second + 1)), criticality == "critical"};
}

Identity ReadIdentity(const CommandOptions& options, const std::string& certificate,
                      const std::string& key) {
    return {Certificate::FromPem(ReadFileBytes(options.Required(certificate))),
            Key::FromPem(ReadFileBytes(options.Required(key)))};
}

void MakeKey(int argc, char** argv) {
    CommandOptions options(argc, argv, 2, {"--out", "--type"}, {});
    Key key = Key::Generate(KeyTypeFromName(options.Optional("--type", "p256")));
    WriteFileBytes(options.Required("--out"), key.PrivatePem());
}

void MakeCertificate(int argc, char** argv) {
    CommandOptions options(argc, argv, 2,
                           {"--out", "--key", "--subject", "--issuer", "--issuer-key",
                            "--path-length", "--serial", "--not-before", "--not-after",
                            "--key-usage", "--extended-key-usage", "--san", "--issuer-name",
                            "--extension", "--digest"},
                           {"--ca"});
    Name subject = ParseName(options.Required("--subject"));
    CertificateSpec spec = options.Has("--ca") ? AuthoritySpec(subject) : LeafSpec(subject);
    options.Set("--path-length", spec.basicConstraints->pathLength,
                [](const std::string& value) { return std::stol(value); });
    options.Set("--serial", spec.serial, SerialFromHex);
    options.Set("--not-before", spec.notBefore, TimeFromText);
    options.Set("--not-after", spec.notAfter, TimeFromText);
    options.Set("--key-usage", spec.keyUsage->bits, KeyUsageFromList);
    options.Set("--extended-key-usage", spec.extendedKeyUsage, SplitList);
    options.Set("--san", spec.subjectAltNames, AltNamesFromList);
    options.Set("--issuer-name", spec.issuerName, ParseName);
    for (const auto& text : options.All("--extension"))
        spec.extensions.push_back(ExtensionFromText(text));
    options.Set("--digest", spec.digest);

    Key key = Key::FromPem(ReadFileBytes(options.Required("--key")));
    Certificate certificate =
        options.Has("--issuer")
            ? IssueCertificate(spec, key, ReadIdentity(options, "--issuer", "--issuer-key"))
            : SelfSignCertificate(spec, key);
    WriteFileBytes(options.Required("--out"), certificate.Pem());
}

void MakeRevocationList(int argc, char** argv) {
    CommandOptions options(argc, argv, 2,
                           {"--out", "--issuer", "--issuer-key", "--revoke", "--last-update",
                            "--next-update", "--number", "--digest"},
                           {});
    RevocationListSpec spec;
    for (const auto& serial : options.All("--revoke"))
        spec.revoked.push_back({.serial = SerialFromHex(serial)});
    options.Set("--last-update", spec.lastUpdate, TimeFromText);
    options.Set("--next-update", spec.nextUpdate, TimeFromText);
    options.Set("--number", spec.number, SerialFromHex);
    options.Set("--digest", spec.digest);
    RevocationList list =
        IssueRevocationList(spec, ReadIdentity(options, "--issuer", "--issuer-key"));
    WriteFileBytes(options.Required("--out"), list.Pem());
}

void MakeSignature(int argc, char** argv) {
    CommandOptions options(
        argc, argv, 2,
        {"--out", "--content", "--signer", "--signer-key", "--digest", "--certificate", "--crl"},
        {"--pem"});
    PKCS7SignatureSpec spec;
    spec.signers.push_back({.identity = ReadIdentity(options, "--signer", "--signer-key"),
                            .digest = options.Optional("--digest", "sha256")});
    for (const auto& path : options.All("--certificate")) {
        for (auto& certificate : CertificatesFromPem(ReadFileBytes(path)))
            spec.certificates.push_back(certificate);
    }
    for (const auto& path : options.All("--crl"))
        spec.revocationLists.push_back(RevocationList::FromPem(ReadFileBytes(path)));
    PKCS7Signature signature = SignPKCS7(ReadFileBytes(options.Required("--content")), spec);
    WriteFileBytes(options.Required("--out"),
                   options.Has("--pem") ? signature.Pem() : signature.Der());
}

void MakeTlsFiles(int argc, char** argv) {
    CommandOptions options(argc, argv, 2, {"--out-dir", "--type"}, {});
    WriteTlsFiles(MakeTlsIdentities(KeyTypeFromName(options.Optional("--type", "p256"))),
                  options.Required("--out-dir"));
}

void MakeTrustDataFiles(int argc, char** argv) {
    CommandOptions options(argc, argv, 2, {"--out-dir"}, {});
    WriteTrustDataFiles(options.Required("--out-dir"));
}

} // namespace

int main(int argc, char** argv) {
    const std::map<std::string, void (*)(int, char**)> commands = {
        {"key", MakeKey},        {"cert", MakeCertificate}, {"crl", MakeRevocationList},
        {"sign", MakeSignature}, {"tls", MakeTlsFiles},     {"trust", MakeTrustDataFiles}};
    auto command = argc > 1 ? commands.find(argv[1]) : commands.end();
    if (command == commands.end()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        command->second(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "zelpki: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelpki: %s\n", e.what());
        return 1;
    }
    return 0;
}
