// Writes site masthead documents for tests and the demo: the masthead message (multipart/related
// of the masthead type, its header fields and its parts) and the multipart/signed message that
// carries it with detached signatures. The service only reads mastheads; the writer is written
// independently of its reader, so the tests judge one by the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support::masthead {

inline constexpr const char kMastheadType[] = "Application/x-Pravel-Site-Masthead";

// Header names of the fields the service reads.
inline constexpr const char kGatherURLHeader[] = "X-Pravel-Site-Gather-URL";
inline constexpr const char kSiteNameHeader[] = "X-Pravel-Site-Name";
inline constexpr const char kOrganizationHeader[] = "Organization";
inline constexpr const char kFipsHeader[] = "X-ZEL-Require-FIPS-Cryptography";
inline constexpr const char kDownloadDigestsHeader[] = "X-Pravel-Site-Download-Hash-Algorithms";
inline constexpr const char kSignatureDigestsHeader[] = "X-Pravel-Site-Signature-Hash-Algorithms";
inline constexpr const char kTLSCiphersHeader[] = "X-ZEL-TLS-Ciphers";

struct HeaderField {
    std::string name;
    std::string value;
};

// One part of the masthead's multipart/related body. The body's line ends become CR LF.
struct MastheadPart {
    std::string contentType = "text/plain";
    std::string contentId; // none when empty
    std::vector<HeaderField> extraHeaders;
    std::string body;
};

struct MastheadSpec {
    // The masthead's own header fields, in order, after its Content-Type.
    std::vector<HeaderField> headers;
    // The "type" parameter of multipart/related; none when empty.
    std::string mastheadType = kMastheadType;
    std::string contentType = "multipart/related";
    std::string boundary = "zel-masthead-related";
    std::vector<MastheadPart> parts;
};

// One record of an operator list.
struct OperatorRecord {
    std::string sequence;
    std::string commonName;
    std::string type;
    std::string databaseName;
    std::string actions = "Enable";
    std::string databaseEntry; // the dbis field; left out when empty
};

// "version=2", then ":seq=..:cn=..:type=..:dbname=..:actions=..:[dbis=..:]" per record, each
// line ended by CR LF.
std::string OperatorListText(const std::vector<OperatorRecord>& records);

// The parts of a usual masthead: the main text, the "Operator-List" part (when there are
// records) and an image of `imageBytes` bytes, base64-encoded (none when 0).
std::vector<MastheadPart> UsualMastheadParts(std::string mainText,
                                             const std::vector<OperatorRecord>& operators,
                                             std::uint64_t imageBytes = 0);

// The masthead message in canonical form (CR LF line ends), exactly the bytes a signature
// covers. It ends with the close delimiter of its body, without a line break.
std::string MastheadMessage(const MastheadSpec& spec);

// One signature part of a multipart/signed message.
struct SignaturePart {
    std::string bytes; // DER, encoded as `transferEncoding` says
    std::string contentType = "application/pkcs7-signature";
    std::string transferEncoding = "base64"; // "base64", or anything else for the raw bytes
};

struct SignedMessageSpec {
    std::string boundary = "zel-masthead-signed";
    // The micalg parameter; none when empty.
    std::string micalg = "sha-256";
    std::string protocol = "application/pkcs7-signature";
};

// A multipart/signed message of `content` (canonical, as signed) and the signature parts.
std::string SignedMessage(std::string_view content, const std::vector<SignaturePart>& signatures,
                          const SignedMessageSpec& spec = {});

// The text with every CR LF made a bare LF (a file written with Unix line ends).
std::string WithBareLineFeeds(std::string_view text);

// Padded base64 in lines of 64 characters, each ended by CR LF.
std::string Base64Lines(std::string_view bytes);

} // namespace testing_support::masthead
