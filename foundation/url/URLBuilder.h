// Collects the optional parts of a URL and writes them back as URL text with the delimiters,
// bracketed IPv6 hosts, dot segments removed below a host and an escaped colon in the first
// segment of a relative path.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

#include <cstdint>
#include <optional>

class URLInfo;
class URLPathBuilder;

class URLBuilder {
public:
    URLBuilder() = default;
    // Takes the parts of `url`; a port that is not a 32-bit number throws InvalidPortNumber.
    explicit URLBuilder(TextRange url);

    URLBuilder& SetScheme(TextRange scheme);
    // Only carries the scheme-specific part of an opaque URL.
    URLBuilder& SetAuthority(TextRange authority);
    URLBuilder& SetUserInfo(TextRange userInfo);
    // A host with a ":" that is not yet bracketed is stored as "[host]".
    URLBuilder& SetHost(TextRange host);
    URLBuilder& SetPort(std::uint32_t port);
    URLBuilder& SetPath(TextRange path);
    URLBuilder& SetQuery(TextRange query);
    URLBuilder& SetFragment(TextRange fragment);
    URLBuilder& SetFromURLInfo(const URLInfo& info);

    // A path builder that starts from this builder's path and stores its result back on End.
    URLPathBuilder BuildPath();
    AutoUString<UTF8> ToText() const;

private:
    using Part = std::optional<AutoUString<UTF8>>;
    Part scheme_;
    Part authority_;
    Part userInfo_;
    Part host_;
    std::optional<std::uint32_t> port_;
    Part path_;
    Part query_;
    Part fragment_;
};
