#include "http/CurlError.h"

#include "foundation/core/FormatOverrideContext.h"
#include "foundation/core/MessageTemplate.h"
#include "foundation/core/Transcoding.h"
#include "foundation/encoders/Numerals.h"

#include <array>
#include <utility>

namespace curl {

namespace {

constexpr char UnknownErrorText[] = "Unknown error";

// Indexed by code; null for codes without a text of their own.
constexpr std::array<const char*, 89> EasyCodeTexts = {
    "No error",
    "Unsupported protocol",
    "Failed initialization",
    "URL using bad/illegal format or missing URL",
    "A requested feature, protocol or option was not found built-in in this libcurl due to a "
    "build-time decision.",
    "Couldn't resolve proxy name",
    "Couldn't resolve host name",
    "Couldn't connect to server",
    nullptr, // 8
    "Access denied to remote resource",
    nullptr, // 10
    "FTP: unknown PASS reply",
    nullptr, // 12
    "FTP: unknown PASV reply",
    "FTP: unknown 227 response format",
    "FTP: can't figure out the host in the PASV response",
    nullptr, // 16
    "FTP: couldn't set file type",
    "Transferred a partial file",
    "FTP: couldn't retrieve (RETR failed) the specified file",
    nullptr, // 20
    "Quote command returned error",
    "HTTP response code said error",
    "Failed writing received data to disk/application",
    nullptr, // 24
    "Upload failed (at start/before it took off)",
    "Failed to open/read local data from file/application",
    "Out of memory",
    "Timeout was reached",
    nullptr, // 29
    "FTP: command PORT failed",
    "FTP: command REST failed",
    nullptr, // 32
    "Requested range was not delivered by the server",
    "Internal problem setting up the POST",
    "SSL connect error",
    "Couldn't resume download",
    "Couldn't read a file:// file",
    "LDAP: cannot bind",
    "LDAP: search failed",
    nullptr, // 40
    "A required function in the library was not found",
    "Operation was aborted by an application callback",
    "A libcurl function was given a bad argument",
    nullptr, // 44
    "Failed binding local connection end",
    nullptr, // 46
    "Number of redirects hit maximum amount",
    "An unknown option was passed in to libcurl",
    "Malformed telnet option",
    nullptr, // 50
    "SSL peer certificate or SSH remote key was not OK",
    "Server returned nothing (no headers, no data)",
    "SSL crypto engine not found",
    "Can not set SSL crypto engine as default",
    "Failed sending data to the peer",
    "Failure when receiving data from the peer",
    nullptr, // 57
    "Problem with the local SSL certificate",
    "Couldn't use specified SSL cipher",
    "Peer certificate cannot be authenticated with given CA certificates",
    "Unrecognized or bad HTTP Content or Transfer-Encoding",
    "Invalid LDAP URL",
    "Maximum file size exceeded",
    "Requested SSL level failed",
    "Send failed since rewinding of the data stream failed",
    "Failed to initialise SSL crypto engine",
    "Login denied",
    "TFTP: File Not Found",
    "TFTP: Access Violation",
    "Disk full or allocation exceeded",
    "TFTP: Illegal operation",
    "TFTP: Unknown transfer ID",
    "Remote file already exists",
    "TFTP: No such user",
    "Conversion failed",
    "Caller must register CURLOPT_CONV_ callback options",
    "Problem with the SSL CA cert (path? access rights?)",
    "Remote file not found",
    "Error in the SSH layer",
    "Failed to shut down the SSL connection",
    "Socket not ready for send/recv",
    "Failed to load CRL file (path? access rights?, format?)",
    "Issuer check against peer certificate failed",
    "FTP: The server did not accept the PRET command.",
    "RTSP CSeq mismatch or invalid CSeq",
    "RTSP session error",
    "Unable to parse FTP file list",
    "Chunk callback failed",
};

// From -1 (CURLM_CALL_MULTI_PERFORM) up.
constexpr std::array<const char*, 8> MultiCodeTexts = {
    "Please call curl_multi_perform() soon",
    "No error",
    "Invalid multi handle",
    "Invalid easy handle",
    "Out of memory",
    "Internal error",
    "Invalid socket argument",
    "Unknown option",
};

// Transfers cut short are the common failure; the code's own text says too little about them.
constexpr std::int32_t PartialFileCode = 18;
constexpr char PartialFileText[] =
    "An unknown error occurred while transferring data from the server";

TextRange Keyed(const char* text) {
    return FormatString(text, text).text;
}

AutoUString<UTF8> Describe(std::int32_t code, TextRange error, TextRange moreError) {
    const auto number = FormatUInt32(static_cast<std::uint32_t>(code));
    if (moreError.IsEmpty())
        return ExpandTemplate2(Keyed("HTTP Error {code}: {error}"), number, error);
    return ExpandTemplate3(Keyed("HTTP Error {code}: {error}: {more_error}"), number, error,
                           moreError);
}

} // namespace

TextRange EasyCodeText(std::int32_t code) noexcept {
    if (code == PartialFileCode)
        return Keyed(PartialFileText);
    if (code >= 0 && static_cast<std::size_t>(code) < EasyCodeTexts.size() &&
        EasyCodeTexts[static_cast<std::size_t>(code)] != nullptr)
        return Keyed(EasyCodeTexts[static_cast<std::size_t>(code)]);
    return Keyed(UnknownErrorText);
}

TextRange MultiCodeText(std::int32_t code) noexcept {
    if (code >= -1 && static_cast<std::size_t>(code + 1) < MultiCodeTexts.size())
        return Keyed(MultiCodeTexts[static_cast<std::size_t>(code + 1)]);
    return Keyed(UnknownErrorText);
}

Error Error::FromEasyCode(std::int32_t code, const char* errorBuffer) {
    const AutoUString<UTF8> moreError = AnsiToU8(TextRange(errorBuffer));
    return Error(Describe(code, EasyCodeText(code), moreError), code, 0);
}

Error Error::FromMultiCode(std::int32_t code) {
    return Error(Describe(code, MultiCodeText(code), TextRange()), 0, code);
}

} // namespace curl
