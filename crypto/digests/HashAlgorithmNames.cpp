#include "crypto/digests/HashAlgorithmNames.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/encoders/Numerals.h"

#include <string_view>

namespace {

struct NamedAlgorithm {
    int nid;
    const char* name;
    std::string_view digits; // what follows "sha" or "sha-"
};

constexpr NamedAlgorithm namedAlgorithms[] = {
    {MD5NID, "md5", {}},          {SHA1NID, "sha1", "1"},       {SHA256NID, "sha256", "256"},
    {SHA384NID, "sha384", "384"}, {SHA512NID, "sha512", "512"}, {SHA224NID, "sha224", "224"},
};

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

InvalidHashAlgorithmName::InvalidHashAlgorithmName(TextRange name)
    : ExceptionPL(ExpandTemplate1("Invalid hash algorithm name ({name})", name)) {}

InvalidHashAlgorithmNID::InvalidHashAlgorithmNID(int nid)
    : ExceptionPL(ExpandTemplate1("Invalid hash algorithm NID ({nid})", FormatInt64(nid))) {}

int HashAlgorithmNID(TextRange name) noexcept {
    std::string_view rest = name.View();
    if (StartsWithIgnoringCase(rest, "pgp-") || StartsWithIgnoringCase(rest, "rsa-"))
        rest.remove_prefix(4);
    if (rest.empty())
        return 0;
    if (EqualsIgnoringAsciiCase(rest, "md5"))
        return MD5NID;
    if (!StartsWithIgnoringCase(rest, "sha"))
        return 0;
    rest.remove_prefix(3);
    if (!rest.empty() && rest.front() == '-')
        rest.remove_prefix(1);
    for (const NamedAlgorithm& algorithm : namedAlgorithms) {
        if (!algorithm.digits.empty() && rest == algorithm.digits)
            return algorithm.nid;
    }
    return 0;
}

TextRange HashAlgorithmName(int nid) {
    for (const NamedAlgorithm& algorithm : namedAlgorithms) {
        if (algorithm.nid == nid)
            return algorithm.name;
    }
    throw InvalidHashAlgorithmNID(nid);
}

bool IsHashAlgorithmName(TextRange name) noexcept {
    return HashAlgorithmNID(name) != 0;
}

bool IsHashAlgorithmNID(int nid) noexcept {
    for (const NamedAlgorithm& algorithm : namedAlgorithms) {
        if (algorithm.nid == nid)
            return true;
    }
    return false;
}

void AddHashAlgorithmName(HashAlgorithmNameList& list, TextRange name) {
    if (!IsHashAlgorithmName(name))
        throw InvalidHashAlgorithmName(name);
    list.emplace_back(name);
}

HashAlgorithmNameList DefaultHashAlgorithmNameList() {
    HashAlgorithmNameList names;
    AddHashAlgorithmName(names, "sha256");
    AddHashAlgorithmName(names, "sha1");
    return names;
}

HashAlgorithmNameList ParseHashAlgorithmNameList(TextRange text) {
    HashAlgorithmNameList names;
    std::string_view rest = TrimWhiteSpace(text).View();
    while (!rest.empty()) {
        const std::size_t separator = rest.find(';');
        std::string_view name = rest.substr(0, separator);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        names.emplace_back(TextRange(name));
        rest = separator == std::string_view::npos
                   ? std::string_view()
                   : TrimWhiteSpace(rest.substr(separator + 1)).View();
    }
    return names;
}
