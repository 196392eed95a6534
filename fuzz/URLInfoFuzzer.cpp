// URL text of any bytes through the URL view and the URL writers. Every part the view hands out
// lies inside the text, in order, next to its delimiter, and a missing part throws its own
// error; the builder rebuilds the URL so that it parses back to the same parts (an opaque URL to
// the very same text), except where it is meant to change them: dot segments removed below a
// host, an empty query dropped, a host with a colon bracketed, the port in plain digits. A URL
// written the way the service writes its requests (scheme, host, port, path segments) reads back
// as written. The input also serves as a path for the path operations.
#include "foundation/encoders/URLCoding.h"
#include "foundation/url/URLBuilder.h"
#include "foundation/url/URLErrors.h"
#include "foundation/url/URLFileInfo.h"
#include "foundation/url/URLInfo.h"
#include "foundation/url/URLPath.h"
#include "foundation/url/URLPathBuilder.h"
#include "fuzz/Require.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The part, or nothing when asking for it throws the part's own error.
template <class Missing, class Get>
std::optional<TextRange> PartOf(Get get) {
    try {
        return get();
    } catch (const Missing&) {
        return std::nullopt;
    }
}

struct Parts {
    std::optional<TextRange> scheme, schemeSpecific, userInfo, host, path, query, fragment;
    std::optional<std::uint32_t> port; // when HasPort and the port is a number
    bool hasPort = false;
    bool hasPortColon = false; // a port, or a colon with nothing after it
    bool hasAuthority = false;
    bool opaque = false;
};

// Reads every part of `url` and checks each against the text: inside it, not reversed, and
// delimited as the grammar says.
Parts ReadParts(std::string_view url) {
    const char* const begin = url.data();
    const char* const end = url.data() + url.size();
    const URLInfo info{TextRange(url)};
    Parts parts;
    const auto inside = [&](TextRange part) {
        Require(begin <= part.begin && part.begin <= part.end && part.end <= end);
    };
    parts.scheme = PartOf<NoSchemeError>([&] { return info.Scheme(); });
    parts.schemeSpecific = PartOf<NoSchemeError>([&] { return info.SchemeSpecificPart(); });
    parts.userInfo = PartOf<NoUserInfoError>([&] { return info.UserInfo(); });
    parts.host = PartOf<NoHostError>([&] { return info.Host(); });
    parts.path = PartOf<NoPathError>([&] { return info.Path(); });
    parts.query = PartOf<NoQueryError>([&] { return info.Query(); });
    parts.fragment = PartOf<NoFragmentError>([&] { return info.Fragment(); });
    parts.hasAuthority = info.HasAuthority();
    parts.hasPort = info.HasPort();
    parts.opaque = info.IsOpaque();
    for (const auto& part : {parts.scheme, parts.schemeSpecific, parts.userInfo, parts.host,
                             parts.path, parts.query, parts.fragment})
        if (part)
            inside(*part);

    // The tests agree with the accessors.
    Require(info.HasScheme() == parts.scheme.has_value() &&
            info.HasScheme() == parts.schemeSpecific.has_value());
    Require(info.HasUserInfo() == parts.userInfo.has_value());
    Require(info.HasAuthority() == parts.host.has_value());
    Require(info.HasPath() == parts.path.has_value());
    Require(info.HasQuery() == parts.query.has_value());
    Require(info.HasFragment() == parts.fragment.has_value());
    Require(!parts.opaque || (info.HasScheme() && !info.HasAuthority() && !info.HasQuery()));

    // Each part sits at its delimiter; the first "#" starts the fragment.
    const std::size_t hash = url.find('#');
    const char* const beforeFragment = hash == std::string_view::npos ? end : begin + hash;
    Require(parts.fragment.has_value() == (hash != std::string_view::npos));
    if (parts.fragment)
        Require(parts.fragment->begin == beforeFragment + 1 && parts.fragment->end == end);
    if (parts.scheme) {
        Require(parts.scheme->begin == begin && *parts.scheme->end == ':');
        Require(parts.schemeSpecific->begin == parts.scheme->end + 1 &&
                parts.schemeSpecific->end == beforeFragment);
    }
    if (parts.query) {
        Require(parts.query->begin[-1] == '?' && parts.query->end == beforeFragment);
        if (parts.path)
            Require(parts.path->end == parts.query->begin - 1);
    } else if (parts.path) {
        Require(parts.path->end == beforeFragment);
    }
    if (parts.host) {
        const char* const authorityEnd = info.AuthorityEnd();
        inside(TextRange(parts.host->begin, authorityEnd));
        Require(parts.host->begin[-1] == (parts.userInfo ? '@' : '/'));
        parts.hasPortColon = parts.host->end != authorityEnd;
        Require(!parts.hasPortColon || *parts.host->end == ':');
        for (char byte : parts.host->View())
            Require(byte != '/' && byte != '?' && byte != '#' && byte != '@');
        if (parts.path)
            Require(parts.path->begin == authorityEnd && *parts.path->begin == '/');
        if (parts.userInfo)
            Require(parts.userInfo->begin[-2] == '/' && parts.userInfo->begin[-1] == '/' &&
                    *parts.userInfo->end == '@');
    } else {
        Require(!parts.userInfo);
        Require(PartOf<NoAuthorityError>([&] { return TextRange(info.AuthorityEnd(), end); }) ==
                std::nullopt);
    }

    // The port: the digits between the host's colon and the authority's end.
    if (!parts.hasPort) {
        bool missing = false;
        try {
            info.Port();
        } catch (const NoPortError&) {
            missing = true;
        }
        Require(missing);
    } else {
        const std::string_view digits(
            parts.host->end + 1,
            static_cast<std::size_t>(info.AuthorityEnd() - parts.host->end - 1));
        // Any number of leading zeros; at most 4294967295.
        std::uint64_t value = 0;
        bool number = !digits.empty();
        for (char byte : digits) {
            number = number && byte >= '0' && byte <= '9' && value <= 0xFFFFFFFF;
            value = number ? value * 10 + static_cast<unsigned>(byte - '0') : 0;
        }
        number = number && value <= 0xFFFFFFFF;
        try {
            parts.port = info.Port();
            Require(number && *parts.port == value);
        } catch (const InvalidPortNumber&) {
            Require(!number);
        }
    }

    const URLFileInfo file{TextRange(url)};
    const TextRange name = file.FileName();
    if (!name.IsEmpty()) {
        Require(parts.path && parts.path->begin <= name.begin && name.end == parts.path->end);
        Require(name.View().find('/') == std::string_view::npos);
    }
    return parts;
}

bool Same(const std::optional<TextRange>& a, const std::optional<TextRange>& b) {
    return a.has_value() == b.has_value() && (!a || a->View() == b->View());
}

void CheckRebuilt(std::string_view url, const Parts& parts) {
    std::string rebuilt;
    try {
        rebuilt = std::string(URLBuilder(TextRange(url)).ToText().View());
    } catch (const InvalidPortNumber&) {
        Require(parts.hasPort && !parts.port);
        return;
    }
    Require(!parts.hasPort || parts.port);
    if (parts.opaque) {
        Require(rebuilt == url);
        return;
    }
    const Parts again = ReadParts(rebuilt);
    Require(Same(again.scheme, parts.scheme) && Same(again.fragment, parts.fragment));
    Require(!again.opaque && again.hasAuthority == parts.hasAuthority);
    Require(Same(again.userInfo, parts.userInfo));
    if (parts.query && parts.query->IsEmpty())
        Require(!again.query);
    else
        Require(Same(again.query, parts.query));
    if (parts.hasAuthority) {
        // A host with a colon is written in brackets; a bracketed one stays as it is, unless
        // the empty port that ended it is dropped and an earlier colon becomes the port colon.
        const std::string_view host = parts.host->View();
        if (host.find(':') == std::string_view::npos ||
            (host.starts_with('[') && (parts.hasPort || !parts.hasPortColon))) {
            Require(again.host->View() == host);
            Require(again.hasPort == parts.hasPort && again.port == parts.port);
        }
        Require(again.path.has_value() == parts.path.has_value());
        if (parts.path)
            Require(again.path->View() == RemoveDotSegments(*parts.path).View());
    } else {
        Require(Same(again.path, parts.path));
    }
}

// A URL made as the service makes its requests: "https", a host, a port and path segments,
// each taken from a line of the input.
void CheckWritten(std::string_view input) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0;;) {
        const std::size_t newline = input.find('\n', from);
        lines.push_back(
            input.substr(from, newline == std::string_view::npos ? newline : newline - from));
        if (newline == std::string_view::npos)
            break;
        from = newline + 1;
    }
    const std::string_view host = lines[0];
    if (host.find_first_of("/?#@[]") != std::string_view::npos)
        return;
    const std::uint32_t port = lines.size() > 1 ? static_cast<std::uint32_t>(lines[1].size()) : 0;
    URLBuilder builder;
    builder.SetScheme(TextRange("https")).SetHost(TextRange(host)).SetPort(port);
    URLPathBuilder path = builder.BuildPath();
    std::vector<std::string_view> segments;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view segment = lines[i];
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find('%') != std::string_view::npos)
            continue;
        path.Append(TextRange(segment));
        segments.push_back(segment);
    }
    path.End();
    const std::string url(builder.ToText().View());
    const Parts parts = ReadParts(url);
    Require(parts.scheme && parts.scheme->View() == "https");
    const bool bracketed = host.find(':') != std::string_view::npos;
    Require(parts.host &&
            parts.host->View() == (bracketed ? "[" + std::string(host) + "]" : std::string(host)));
    Require(parts.port == port);
    Require(!parts.query && !parts.fragment);
    if (segments.empty())
        return;
    std::string_view rest = parts.path->View();
    for (const std::string_view segment : segments) {
        Require(rest.starts_with('/'));
        rest.remove_prefix(1);
        const std::string_view encoded = rest.substr(0, rest.find('/'));
        Require(URLDecode(TextRange(encoded)).View() == segment);
        rest.remove_prefix(encoded.size());
    }
    Require(rest.empty());
}

void CheckPathOperations(std::string_view path) {
    const std::string resolved(RemoveDotSegments(TextRange(path)).View());
    if (path.starts_with('/')) {
        Require(resolved.starts_with('/'));
        for (std::size_t from = 1; from <= resolved.size();) {
            const std::size_t slash = std::min(resolved.find('/', from), resolved.size());
            const std::string_view segment = std::string_view(resolved).substr(from, slash - from);
            Require(segment != "." && segment != "..");
            from = slash + 1;
        }
    }
    const std::string encoded(EncodeFirstRelativeSegment(TextRange(path)).View());
    Require(FirstPathSegment(TextRange(encoded)).View().find(':') == std::string_view::npos);
    const std::string first(FirstPathSegment(TextRange(path)).View());
    Require(encoded.ends_with(path.substr(first.size())));
    // Escaping the first segment is undone by decoding, unless it held escapes of its own.
    if (first.find('%') == std::string::npos)
        Require(URLDecode(TextRange(encoded)).View() == URLDecode(TextRange(path)).View());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckRebuilt(input, ReadParts(input));
    CheckWritten(input);
    CheckPathOperations(input);
    return 0;
}
