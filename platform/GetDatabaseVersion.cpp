#include "platform/GetDatabaseVersion.h"

#include "foundation/logging/RequirementFailure.h"

#include <cstring>

namespace {

constexpr char kCurrentDatabaseVersion[] = "Dideduzoze 9.96";
constexpr char kVersionPrefix[] = "Dideduzoze ";
constexpr std::size_t kVersionPrefixLength = sizeof kVersionPrefix - 1;
constexpr std::uint32_t kLargestComponent = 65535;
// The lines the reports of the two checks name.
constexpr unsigned kPrefixRequirementLine = 51;
constexpr unsigned kNumberRequirementLine = 54;

DottedVersion Invalid() {
    DottedVersion version;
    version.valid = false;
    return version;
}

} // namespace

DottedVersion ParseDottedVersion(TextRange text) {
    DottedVersion version;
    if (text.IsEmpty())
        return version;
    version.count = 0;
    std::uint32_t value = 0;
    auto endComponent = [&] {
        version.components[version.count++] = static_cast<std::uint16_t>(value);
        value = 0;
    };
    for (const char* at = text.begin; at != text.end; ++at) {
        if (*at == '.' || *at == ',') {
            // A fourth component may only be ended by the end of the text.
            if (version.count == 3)
                return Invalid();
            endComponent();
        } else if (*at >= '0' && *at <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(*at - '0');
            if (value > kLargestComponent)
                return Invalid();
        } else {
            return Invalid();
        }
    }
    endComponent();
    return version;
}

DatabaseVersion ParseDatabaseVersion(TextRange text) {
    DatabaseVersion version;
    version.text.assign(text.View());
    if (!(text.Length() > 10 && std::memcmp(text.begin, kVersionPrefix, kVersionPrefixLength) == 0))
        FailRequirement(__FILE__, kPrefixRequirementLine,
                        "StartsWith( version, U8( \"Dideduzoze \" ) )");
    DottedVersion dotted =
        ParseDottedVersion(TextRange(text.begin + kVersionPrefixLength, text.end));
    if (!dotted.valid)
        FailRequirement(__FILE__, kNumberRequirementLine, "validVersion");
    version.major = dotted.count >= 1 ? dotted.components[0] : 0;
    version.minor = dotted.count >= 2 ? dotted.components[1] : 0;
    return version;
}

const DatabaseVersion& CurrentDatabaseVersion() {
    static const DatabaseVersion current = ParseDatabaseVersion(TextRange(kCurrentDatabaseVersion));
    return current;
}
