// The root server's site list and manifest readers on any bytes: the text is parsed as JSON, an
// array is read as a site list and an object's "files" as a manifest, each entry on its own.
// Only the readers' own errors may be thrown, and a manifest digest that decodes gives back its
// hex text in lower case.
#include "crypto/CryptoSetup.h"
#include "documents/json/JSONErrors.h"
#include "documents/json/ParseJSON.h"
#include "foundation/encoders/HexDigits.h"
#include "foundation/encoders/NumeralErrors.h"
#include "foundation/streams/DataStreamErrors.h"
#include "service/SiteInfoReading.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <typename Read>
void ReadEntry(Read read) {
    try {
        read();
    } catch (const JSONTypeMismatch&) {
    } catch (const NoSuchJSONValue&) {
    } catch (const NumeralTooLarge&) {
    } catch (const InvalidHexDigit&) {
    }
}

std::string LowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void CheckDigest(const OpenSSLHashValue& value, const std::string& hex) {
    if (hex.size() <= 2 * OpenSSLHashValue::MaximumLength && value.ToHex() != LowerCase(hex))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialized = (InitializeCrypto(false), true);
    static_cast<void>(initialized);
    SharingPtr<JSONValue> value;
    try {
        value = ParseJSONText(TextRange(reinterpret_cast<const char*>(data),
                                        reinterpret_cast<const char*>(data) + size));
    } catch (const InvalidJSON&) {
        return 0;
    } catch (const DataOverflow&) {
        return 0;
    }
    if (const auto* sites = dynamic_cast<const JSONArray*>(value.get())) {
        for (const SharingPtr<JSONValue>& entry : sites->GetValues())
            ReadEntry([&] { ReadSiteInfo(entry); });
        return 0;
    }
    if (!value->IsObject())
        return 0;
    const SharingPtr<JSONValue>* files = AsJSONObject(value).Find("files");
    const auto* manifest = files ? dynamic_cast<const JSONArray*>(files->get()) : nullptr;
    if (manifest == nullptr)
        return 0;
    for (const SharingPtr<JSONValue>& entry : manifest->GetValues())
        ReadEntry([&] {
            const SiteFile file = ReadSiteFile(entry);
            const auto digests = GetManifestDigests(file.hashes);
            CheckDigest(digests[0], file.hashes.sha256);
            CheckDigest(digests[1], file.hashes.sha1);
        });
    return 0;
}
