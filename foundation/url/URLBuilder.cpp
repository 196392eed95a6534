#include "foundation/url/URLBuilder.h"

#include "foundation/encoders/Numerals.h"
#include "foundation/url/URLInfo.h"
#include "foundation/url/URLPath.h"
#include "foundation/url/URLPathBuilder.h"

#include <string_view>

URLBuilder::URLBuilder(TextRange url) {
    SetFromURLInfo(URLInfo(url));
}

URLBuilder& URLBuilder::SetScheme(TextRange scheme) {
    scheme_.emplace(scheme);
    return *this;
}

URLBuilder& URLBuilder::SetAuthority(TextRange authority) {
    authority_.emplace(authority);
    return *this;
}

URLBuilder& URLBuilder::SetUserInfo(TextRange userInfo) {
    userInfo_.emplace(userInfo);
    return *this;
}

URLBuilder& URLBuilder::SetHost(TextRange host) {
    const std::string_view text = host.View();
    if (text.find(':') != std::string_view::npos && !text.starts_with('[')) {
        AutoUString<UTF8> bracketed(TextRange("["));
        bracketed.Append(host);
        bracketed.Append(TextRange("]"));
        host_.emplace(std::move(bracketed));
    } else {
        host_.emplace(host);
    }
    return *this;
}

URLBuilder& URLBuilder::SetPort(std::uint32_t port) {
    port_ = port;
    return *this;
}

URLBuilder& URLBuilder::SetPath(TextRange path) {
    path_.emplace(path);
    return *this;
}

URLBuilder& URLBuilder::SetQuery(TextRange query) {
    query_.emplace(query);
    return *this;
}

URLBuilder& URLBuilder::SetFragment(TextRange fragment) {
    fragment_.emplace(fragment);
    return *this;
}

URLBuilder& URLBuilder::SetFromURLInfo(const URLInfo& info) {
    if (info.HasScheme())
        SetScheme(info.Scheme());
    if (info.IsOpaque()) {
        SetAuthority(info.SchemeSpecificPart());
    } else {
        if (info.HasUserInfo())
            SetUserInfo(info.UserInfo());
        if (info.HasAuthority())
            SetHost(info.Host());
        if (info.HasPort())
            SetPort(info.Port());
        if (info.HasPath())
            SetPath(info.Path());
        if (info.HasQuery())
            SetQuery(info.Query());
    }
    if (info.HasFragment())
        SetFragment(info.Fragment());
    return *this;
}

URLPathBuilder URLBuilder::BuildPath() {
    return URLPathBuilder(*this, path_ ? path_->Text() : TextRange());
}

AutoUString<UTF8> URLBuilder::ToText() const {
    AutoUString<UTF8> text;
    if (scheme_) {
        text.Append(*scheme_);
        text.Append(TextRange(":"));
    }
    if (authority_) {
        text.Append(*authority_);
    } else {
        if (host_) {
            text.Append(TextRange("//"));
            if (userInfo_) {
                text.Append(*userInfo_);
                text.Append(TextRange("@"));
            }
            text.Append(*host_);
            if (port_) {
                text.Append(TextRange(":"));
                text.Append(FormatUInt32(*port_, 1).Text());
            }
        }
        if (path_) {
            if (host_) {
                AutoUString<UTF8> rooted(TextRange("/"));
                rooted.Append(StripLeadingSlash(*path_));
                text.Append(RemoveDotSegments(rooted));
            } else if (scheme_ || path_->View().starts_with('/')) {
                text.Append(*path_);
            } else {
                text.Append(EncodeFirstRelativeSegment(*path_));
            }
        }
        if (query_ && !query_->IsEmpty()) {
            text.Append(TextRange("?"));
            text.Append(*query_);
        }
    }
    if (fragment_) {
        text.Append(TextRange("#"));
        text.Append(*fragment_);
    }
    return text;
}
