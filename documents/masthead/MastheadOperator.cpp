#include "documents/masthead/MastheadOperator.h"

#include "foundation/core/TextUtilities.h"
#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/HexDigits.h"
#include "foundation/encoders/Numerals.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view versionLine = "version=2";
constexpr std::string_view lineBreaks = "\r\n";

// The value of the first field with this key: up to the next ":" on the line; empty without
// key or without that ":".
std::string_view FieldValue(std::string_view line, std::string_view key) {
    const std::size_t found = line.find(key);
    if (found == std::string_view::npos)
        return {};
    const std::size_t begin = found + key.size();
    const std::size_t end = line.find(':', begin);
    return end == std::string_view::npos ? std::string_view() : line.substr(begin, end - begin);
}

// Every "%" must begin an escape of two hexadecimal digits; nothing otherwise.
std::optional<std::string> PercentDecoded(std::string_view value) {
    const CharacterSet& hex = HexDigitCharacters();
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            decoded += value[i];
        } else if (i + 2 < value.size() && hex.Contains(value[i + 1]) &&
                   hex.Contains(value[i + 2])) {
            decoded +=
                static_cast<char>(HexDigitValue(value[i + 1]) * 16 + HexDigitValue(value[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

std::string Field(std::string_view line, std::string_view key, bool decode) {
    const std::string_view value = FieldValue(line, key);
    if (!decode)
        return std::string(value);
    return PercentDecoded(value).value_or(std::string());
}

// Decimal digits with spaces skipped, from 1 to the largest signed 32-bit value; 0 otherwise.
std::uint32_t SequenceNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (char byte : text) {
        if (byte == ' ')
            continue;
        const auto digit = static_cast<std::uint32_t>(byte - '0');
        if (byte < '0' || byte > '9' || !CanMultiplyUInt32(value, 10) ||
            !CanAddUInt32(value * 10, digit))
            return 0;
        value = value * 10 + digit;
    }
    return value <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ? value
                                                                                         : 0;
}

void AddRecord(std::vector<MastheadOperator>& list, MastheadOperator record) {
    if (!record.databaseEntry) {
        for (MastheadOperator& other : list) {
            if (!other.databaseEntry &&
                EqualsIgnoringAsciiCase(other.commonName, record.commonName) &&
                EqualsIgnoringAsciiCase(other.type, record.type)) {
                other.soleEntry = false;
                record.soleEntry = false;
            }
        }
    }
    list.push_back(std::move(record));
}

void ParseRecord(std::vector<MastheadOperator>& list, std::string_view line, bool decode) {
    MastheadOperator record;
    record.sequenceNumber = SequenceNumber(Field(line, ":seq=", decode));
    record.commonName = Field(line, ":cn=", decode);
    record.type = Field(line, ":type=", decode);
    record.databaseName = Field(line, ":dbname=", decode);
    const std::string actions = Field(line, ":actions=", decode);
    if (record.sequenceNumber == 0 || record.commonName.empty() || record.type.empty() ||
        record.databaseName.empty() || actions.empty())
        return;
    record.actionsEnabled = actions == "Enable";
    record.databaseEntry = EqualsIgnoringAsciiCase(Field(line, ":dbis=", decode), "true");
    AddRecord(list, std::move(record));
}

} // namespace

bool ParseOperatorList(std::vector<MastheadOperator>& list, TextRange text, bool decode) {
    list.clear();
    const std::string_view all = text.View();
    if (all.size() <= versionLine.size() + 2 ||
        !EqualsIgnoringAsciiCase(all.substr(0, versionLine.size()), versionLine) ||
        lineBreaks.find(all[versionLine.size()]) == std::string_view::npos)
        return false;
    const std::string_view rest = TrimLeadingWhiteSpace(all.substr(versionLine.size())).View();
    // Each line must end: a last line without CR or LF is not read.
    std::size_t begin = 0;
    std::size_t end = rest.find_first_of(lineBreaks);
    while (end != std::string_view::npos) {
        ParseRecord(list, rest.substr(begin, end - begin), decode);
        begin = rest.find(':', end);
        if (begin == std::string_view::npos)
            break;
        end = rest.find_first_of(lineBreaks, begin);
    }
    return true;
}
