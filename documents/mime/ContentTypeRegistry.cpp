#include "documents/mime/ContentTypeRegistry.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace ContentType {
namespace {

struct Entry {
    std::string_view name;
    std::int32_t identifier;
};

constexpr bool NameBefore(const Entry& a, const Entry& b) noexcept {
    return a.name < b.name;
}

constexpr Entry TopLevelTypes[] = {
    {"application", Application}, {"audio", Audio}, {"image", Image}, {"message", Message},
    {"multipart", Multipart},     {"text", Text},   {"video", Video},
};

constexpr Entry TextTypes[] = {
    {"enriched", 0x0004},
    {"html", 0x0003},
    {"plain", 0x0000},
    {"rfc822-headers", 0x0005},
    {"richtext", 0x0001},
    {"rtf", 0x0006},
    {"tab-separated-values", 0x0002},
};

constexpr Entry ImageTypes[] = {
    {"g3fax", 0x1002}, {"gif", 0x1001},   {"ief", 0x1003},    {"jpeg", 0x1000},
    {"tiff", 0x1004},  {"x-bmp", 0x1006}, {"x-pict", 0x1005},
};

constexpr Entry AudioTypes[] = {
    {"basic", 0x2000},  {"x-aiff", 0x2001}, {"x-midi", 0x2004},
    {"x-mpeg", 0x2003}, {"x-wav", 0x2002},
};

constexpr Entry VideoTypes[] = {
    {"mpeg", 0x3000},
    {"quicktime", 0x3001},
    {"x-mpeg", 0x3000},
    {"x-msvideo", 0x3002},
};

constexpr Entry ApplicationTypes[] = {
    {"activemessage", 0x4009},
    {"andrew-inset", 0x4004},
    {"applefile", 0x400B},
    {"atomicmail", 0x4003},
    {"dca-rft", 0x4008},
    {"dec-dx", 0x4007},
    {"mac-binhex40", 0x400C},
    {"macwriteii", 0x4012},
    {"msword", 0x4013},
    {"news-message-id", 0x400D},
    {"news-transmission", 0x400E},
    {"octet-stream", 0x4000},
    {"oda", 0x4002},
    {"pdf", 0x4010},
    {"pgp-encrypted", 0x4015},
    {"pgp-keys", 0x4016},
    {"pgp-signature", 0x4017},
    {"pkcs7-signature", 0x4018},
    {"postscript", 0x4001},
    {"remote-printing", 0x4014},
    {"rtf", 0x400A},
    {"slate", 0x4005},
    {"vnd.ms-excel", 0x4019},
    {"wita", 0x4006},
    {"wordperfect5.1", 0x400F},
    {"x-applescript", 0x401A},
    {"x-compress", 0x401E},
    {"x-compressed", 0x401E},
    {"x-excel", 0x4019},
    {"x-gzip", 0x401B},
    {"x-hqx", 0x400C},
    {"x-macbinary", 0x401D},
    {"x-pdf", 0x4010},
    {"x-pkcs7-signature", 0x4018},
    {"x-pravel-module", 0x402C},
    {"x-pravel-windows-edit", 0x4022},
    {"x-pravel-windows-findfile", 0x4020},
    {"x-pravel-windows-registry", 0x4023},
    {"x-pravel-windows-script", 0x4024},
    {"x-pravel-windows-shell", 0x4021},
    {"x-python", 0x402B},
    {"x-sh", 0x402A},
    {"x-stuffit", 0x401C},
    {"x-tar", 0x401F},
    {"x-tavrin-analysis-template", 0x4025},
    {"x-tavrin-itclient-action", 0x4026},
    {"x-tavrin-itclient-analysis", 0x4027},
    {"x-tavrin-itclient-property", 0x4028},
    {"x-tavrin-itclient-property-reference", 0x4029},
    {"x-tavrin-kxastinstructions", 0x402E},
    {"x-x509-user-cert", 0x402D},
    {"x-zip", 0x4011},
    {"zip", 0x4011},
};

constexpr Entry MultipartTypes[] = {
    {"alternative", 0x5001},   {"appledouble", 0x5004},  {"byteranges", 0x5005}, {"digest", 0x5002},
    {"encrypted", 0x5007},     {"form-data", 0x5008},    {"header-set", 0x5006}, {"mixed", 0x5000},
    {"parallel", 0x5003},      {"related", 0x5009},      {"report", 0x500A},     {"signed", 0x500B},
    {"voice-message", 0x500C}, {"x-directory2", 0x500D},
};

constexpr Entry MessageTypes[] = {
    {"delivery-status", 0x6005}, {"external-body", 0x6002}, {"http", 0x6004}, {"news", 0x6003},
    {"partial", 0x6001},         {"rfc822", 0x6000},
};

struct SubtypeTable {
    std::span<const Entry> entries;
    std::int32_t other;
};

// Indexed by top-level type number; the unknown type has no subtypes.
constexpr SubtypeTable SubtypeTables[] = {
    {TextTypes, 0x0007},        {ImageTypes, 0x1007},
    {AudioTypes, 0x2005},       {VideoTypes, 0x3003},
    {ApplicationTypes, 0x402F}, {MultipartTypes, 0x500E},
    {MessageTypes, 0x6006},     {{}, 0x7000},
};

static_assert(std::ranges::is_sorted(TopLevelTypes, NameBefore));
static_assert(std::ranges::all_of(SubtypeTables, [](const SubtypeTable& table) {
    return std::ranges::is_sorted(table.entries, NameBefore);
}));

const Entry* Find(std::span<const Entry> entries, TextRange name) noexcept {
    const Entry key{name.View(), 0};
    const auto found = std::lower_bound(entries.begin(), entries.end(), key, NameBefore);
    return found != entries.end() && found->name == key.name ? &*found : nullptr;
}

} // namespace

std::int32_t TopLevelTypeNumber(TextRange name) noexcept {
    const Entry* found = Find(TopLevelTypes, name);
    return found ? found->identifier : OtherType;
}

std::int32_t Identifier(std::int32_t typeNumber, TextRange subtype) noexcept {
    if (typeNumber < Text || typeNumber > OtherType)
        typeNumber = OtherType;
    const SubtypeTable& table = SubtypeTables[typeNumber];
    const Entry* found = Find(table.entries, subtype);
    return found ? found->identifier : table.other;
}

} // namespace ContentType
