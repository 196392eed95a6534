// The readers of the root server's JSON: a site-list entry into a SiteInfo, a manifest entry
// into a SiteFile, and the manifest's digests as hash values to check a download against.
// Member names are compared byte for byte; every member read is required.
#pragma once

#include "crypto/digests/OpenSSLHashValue.h"
#include "documents/json/JSONValue.h"
#include "service/SiteInfo.h"

#include <array>
#include <cstdint>
#include <string>

// An integer from 0 to 4294967295: JSONTypeMismatch for another type, NumeralTooLarge for a
// value outside that range (a negative one too).
std::uint32_t GetJSONUInt32(const SharingPtr<JSONValue>& value);
// The member read as above; NoSuchJSONValue when the object has no such member.
std::uint32_t GetJSONMemberUInt32(const JSONObject& object, TextRange name);
// The member's UTF-8 text: NoSuchJSONValue when missing, JSONTypeMismatch when not a string.
std::string GetJSONMemberString(const JSONObject& object, TextRange name);
// The member read by ReadSiteFileHashes; NoSuchJSONValue when missing.
SiteFileHashes GetJSONMemberHashes(const JSONObject& object, TextRange name);

// Each must be an object (JSONTypeMismatch) with the members "id", "name", "version", "url";
// the files stay empty.
SiteInfo ReadSiteInfo(const SharingPtr<JSONValue>& value);
// "name", "size", "hashes", "url".
SiteFile ReadSiteFile(const SharingPtr<JSONValue>& value);
// "sha1", "sha256".
SiteFileHashes ReadSiteFileHashes(const SharingPtr<JSONValue>& value);

// The sha256 digest, then the sha1 digest, hex-decoded (InvalidHexDigit for a byte that is not
// a hex digit or an odd count). A text too long for a digest gives an empty value, which
// matches nothing.
std::array<OpenSSLHashValue, 2> GetManifestDigests(const SiteFileHashes& hashes);
