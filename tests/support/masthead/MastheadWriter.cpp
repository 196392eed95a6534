#include "support/masthead/MastheadWriter.h"

#include <openssl/evp.h>

namespace testing_support::masthead {

namespace {

constexpr std::string_view crlf = "\r\n";

// CR LF, a lone CR and a lone LF all become CR LF.
std::string CanonicalLineEnds(std::string_view text) {
    std::string canonical;
    canonical.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            canonical += crlf;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            canonical += text[i];
        }
    }
    return canonical;
}

void AppendHeader(std::string& message, std::string_view name, std::string_view value) {
    message.append(name).append(": ").append(value).append(crlf);
}

// The quoted form of a parameter value.
std::string Quoted(std::string_view value) {
    return "\"" + std::string(value) + "\"";
}

} // namespace

std::string OperatorListText(const std::vector<OperatorRecord>& records) {
    std::string text = "version=2\r\n";
    for (const OperatorRecord& record : records) {
        text += ":seq=" + record.sequence + ":cn=" + record.commonName + ":type=" + record.type +
                ":dbname=" + record.databaseName + ":actions=" + record.actions + ":";
        if (!record.databaseEntry.empty())
            text += "dbis=" + record.databaseEntry + ":";
        text += crlf;
    }
    return text;
}

std::vector<MastheadPart> UsualMastheadParts(std::string mainText,
                                             const std::vector<OperatorRecord>& operators,
                                             std::uint64_t imageBytes) {
    std::vector<MastheadPart> parts;
    parts.push_back({"text/plain; charset=utf-8", "", {}, std::move(mainText)});
    if (!operators.empty())
        parts.push_back({"text/plain", "Operator-List", {}, OperatorListText(operators)});
    if (imageBytes != 0) {
        std::string image(imageBytes, '\0');
        for (std::uint64_t i = 0; i < imageBytes; ++i)
            image[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        parts.push_back(
            {"image/x-bmp", "", {{"Content-Transfer-Encoding", "base64"}}, Base64Lines(image)});
    }
    return parts;
}

std::string MastheadMessage(const MastheadSpec& spec) {
    std::string contentType = spec.contentType;
    if (!spec.mastheadType.empty())
        contentType += "; type=" + Quoted(spec.mastheadType);
    contentType += "; boundary=" + Quoted(spec.boundary);

    std::string message;
    AppendHeader(message, "MIME-Version", "1.0");
    AppendHeader(message, "Content-Type", contentType);
    for (const HeaderField& header : spec.headers)
        AppendHeader(message, header.name, header.value);
    message += crlf;
    for (const MastheadPart& part : spec.parts) {
        message.append("--").append(spec.boundary).append(crlf);
        AppendHeader(message, "Content-Type", part.contentType);
        if (!part.contentId.empty())
            AppendHeader(message, "Content-ID", part.contentId);
        for (const HeaderField& header : part.extraHeaders)
            AppendHeader(message, header.name, header.value);
        message += crlf;
        message += CanonicalLineEnds(part.body);
        message += crlf;
    }
    message.append("--").append(spec.boundary).append("--");
    return message;
}

std::string SignedMessage(std::string_view content, const std::vector<SignaturePart>& signatures,
                          const SignedMessageSpec& spec) {
    std::string contentType = "multipart/signed; protocol=" + Quoted(spec.protocol);
    if (!spec.micalg.empty())
        contentType += "; micalg=" + spec.micalg;
    contentType += "; boundary=" + Quoted(spec.boundary);

    std::string message;
    AppendHeader(message, "MIME-Version", "1.0");
    AppendHeader(message, "Content-Type", contentType);
    message.append(crlf).append("This is an S/MIME signed message").append(crlf);
    const std::string delimiter = "--" + spec.boundary;
    message.append(delimiter).append(crlf).append(content).append(crlf);
    for (const SignaturePart& signature : signatures) {
        message.append(delimiter).append(crlf);
        AppendHeader(message, "Content-Type", signature.contentType + "; name=\"smime.p7s\"");
        AppendHeader(message, "Content-Transfer-Encoding", signature.transferEncoding);
        AppendHeader(message, "Content-Disposition", "attachment; filename=\"smime.p7s\"");
        message += crlf;
        // Each ends with a line break, the one before the next delimiter.
        message += signature.transferEncoding == "base64" ? Base64Lines(signature.bytes)
                                                          : signature.bytes + std::string(crlf);
    }
    message.append(delimiter).append("--").append(crlf);
    return message;
}

std::string WithBareLineFeeds(std::string_view text) {
    std::string bare;
    bare.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            bare += text[i];
    }
    return bare;
}

std::string Base64Lines(std::string_view bytes) {
    constexpr std::size_t bytesPerLine = 48; // 64 characters
    std::string lines;
    unsigned char encoded[65];
    for (std::size_t offset = 0; offset < bytes.size(); offset += bytesPerLine) {
        const std::size_t length = std::min(bytesPerLine, bytes.size() - offset);
        const int written =
            EVP_EncodeBlock(encoded, reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                            static_cast<int>(length));
        lines.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
        lines += crlf;
    }
    return lines;
}

} // namespace testing_support::masthead
