#include "service/SiteInfoReading.h"

#include "crypto/digests/HashAlgorithmNames.h"
#include "documents/json/JSONErrors.h"
#include "foundation/encoders/HexDecoder.h"
#include "foundation/encoders/NumeralErrors.h"
#include "foundation/streams/DataFilterer.h"

#include <limits>

namespace {

const SharingPtr<JSONValue>& RequireMember(const JSONObject& object, TextRange name) {
    const SharingPtr<JSONValue>* member = object.Find(name);
    if (member == nullptr)
        throw NoSuchJSONValue();
    return *member;
}

OpenSSLHashValue DecodeDigest(const std::string& hex, int nid) {
    HexDecoder decoder;
    return OpenSSLHashValue(FilterToString(hex, decoder), nid);
}

} // namespace

std::uint32_t GetJSONUInt32(const SharingPtr<JSONValue>& value) {
    const auto* integer = dynamic_cast<const JSONInteger*>(value.get());
    if (integer == nullptr)
        throw JSONTypeMismatch();
    const auto number = static_cast<std::uint64_t>(integer->Value());
    if (number > std::numeric_limits<std::uint32_t>::max())
        throw NumeralTooLarge();
    return static_cast<std::uint32_t>(number);
}

std::uint32_t GetJSONMemberUInt32(const JSONObject& object, TextRange name) {
    return GetJSONUInt32(RequireMember(object, name));
}

std::string GetJSONMemberString(const JSONObject& object, TextRange name) {
    AutoUString<UTF8> text;
    GetJSONString(RequireMember(object, name), text);
    return std::string(text.View());
}

SiteFileHashes GetJSONMemberHashes(const JSONObject& object, TextRange name) {
    return ReadSiteFileHashes(RequireMember(object, name));
}

SiteInfo ReadSiteInfo(const SharingPtr<JSONValue>& value) {
    const JSONObject& object = AsJSONObject(value);
    SiteInfo site;
    site.id = GetJSONMemberUInt32(object, "id");
    site.name = GetJSONMemberString(object, "name");
    site.version = GetJSONMemberUInt32(object, "version");
    site.url = GetJSONMemberString(object, "url");
    return site;
}

SiteFile ReadSiteFile(const SharingPtr<JSONValue>& value) {
    const JSONObject& object = AsJSONObject(value);
    SiteFile file;
    file.name = GetJSONMemberString(object, "name");
    file.size = GetJSONMemberUInt32(object, "size");
    file.hashes = GetJSONMemberHashes(object, "hashes");
    file.url = GetJSONMemberString(object, "url");
    return file;
}

SiteFileHashes ReadSiteFileHashes(const SharingPtr<JSONValue>& value) {
    const JSONObject& object = AsJSONObject(value);
    SiteFileHashes hashes;
    hashes.sha1 = GetJSONMemberString(object, "sha1");
    hashes.sha256 = GetJSONMemberString(object, "sha256");
    return hashes;
}

std::array<OpenSSLHashValue, 2> GetManifestDigests(const SiteFileHashes& hashes) {
    return {DecodeDigest(hashes.sha256, SHA256NID), DecodeDigest(hashes.sha1, SHA1NID)};
}
