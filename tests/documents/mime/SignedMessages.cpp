#include "documents/mime/SignedMessages.h"

#include "foundation/encoders/Base64.h"
#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/FileBytes.h"

#include <cctype>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

constexpr char Boundary[] = "----=_signed_7C2F";

std::string Base64Lines(const std::string& der) {
    const std::string encoded = Base64Encode(der);
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += 64)
        lines += encoded.substr(at, 64) + "\r\n";
    return lines;
}

// Every byte but printable ASCII other than "=" escaped, soft line breaks within 76 bytes.
std::string QuotedPrintableLines(const std::string& der) {
    std::string lines;
    std::size_t lineLength = 0;
    for (const char byte : der) {
        const auto value = static_cast<unsigned char>(byte);
        std::string encoded(1, byte);
        if (value < 33 || value > 126 || byte == '=') {
            const char digits[] = "0123456789ABCDEF";
            encoded = {'=', digits[value >> 4], digits[value & 15]};
        }
        if (lineLength + encoded.size() > 75) {
            lines += "=\r\n";
            lineLength = 0;
        }
        lines += encoded;
        lineLength += encoded.size();
    }
    return lines + "\r\n";
}

} // namespace

pki::PKCS7Signature TestSigners::Sign(const std::string& content, const pki::Identity& who,
                                      const std::string& digest, bool detached) const {
    pki::PKCS7SignatureSpec spec;
    spec.signers.push_back({.identity = who, .digest = digest});
    spec.certificates = {registrar.certificate};
    spec.detached = detached;
    return pki::SignPKCS7(content, spec);
}

std::string WithLineEnds(const std::string& text, LineEnds lineEnds) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' && lineEnds == LineEnds::CRLF)
            converted += '\r';
        converted += text[i];
    }
    return converted;
}

std::string SignaturePart(const std::string& der, const std::string& encoding,
                          const std::string& contentType) {
    std::string part = "Content-Type: " + contentType + "; name=\"smime.p7s\"\r\n";
    if (!encoding.empty())
        part += "Content-Transfer-Encoding: " + encoding + "\r\n";
    part += "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n";
    // Encoded as named, whatever case and blanks the name is written with.
    std::string name;
    for (const char byte : encoding)
        if (byte != ' ' && byte != '\t')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
    if (name == "base64")
        return part + Base64Lines(der);
    if (name == "quoted-printable")
        return part + QuotedPrintableLines(der);
    return part + der;
}

std::string MultipartSigned(const std::string& content, const std::vector<std::string>& signatures,
                            const std::string& micalg) {
    return MultipartSignedWithHeader(
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=\"" +
            micalg + "\"; boundary=\"" + Boundary + "\"",
        content, signatures);
}

std::string MultipartSignedWithHeader(const std::string& contentTypeLine,
                                      const std::string& content,
                                      const std::vector<std::string>& signatures) {
    const std::string delimiter = std::string("\r\n--") + Boundary + "\r\n";
    std::string message = "MIME-Version: 1.0\r\n" + contentTypeLine +
                          "\r\n\r\nThis is an S/MIME signed message" + delimiter + content;
    for (const std::string& signature : signatures)
        message += delimiter + signature;
    return message + "\r\n--" + Boundary + "--\r\n\r\nepilogue\r\n";
}

std::string SignWithOpenSSL(const std::string& content, const pki::Identity& who,
                            const pki::Identity& registrar,
                            const std::vector<std::string>& arguments) {
    const TemporaryDirectory files;
    std::vector<std::string> command = {
        "smime",     "-sign",
        "-in",       files.Put("content", content),
        "-signer",   files.Put("signer.pem", who.certificate.Pem()),
        "-inkey",    files.Put("signer.key", who.key.PrivatePem()),
        "-certfile", files.Put("registrar.pem", registrar.certificate.Pem()),
        "-out",      files / "signed"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramRun run = OpenSSL(command);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return pki::ReadFileBytes(files / "signed");
}

} // namespace testing_support
