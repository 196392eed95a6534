#include "foundation/url/URLInfo.h"

#include "foundation/encoders/Numerals.h"
#include "foundation/url/URLErrors.h"

URLInfo::URLInfo(TextRange url) : begin_(url.begin), end_(url.IsEmpty() ? url.begin : url.end) {
    Parse();
}

void URLInfo::Parse() {
    const char* openBracket = nullptr;
    bool bracketClosed = false;
    for (const char* p = begin_; p < end_; ++p) {
        switch (*p) {
        case '#':
            fragmentMark_ = p;
            return;
        case '/':
            if (queryMark_)
                break;
            if (p == begin_ || (schemeColon_ && p == schemeColon_ + 1)) {
                pathStart_ = p;
            } else if (!authority_) {
                // The second "/" of "//" turns the first into the start of an authority.
                if (pathStart_ && p - 1 == pathStart_) {
                    authority_ = pathStart_;
                    pathStart_ = nullptr;
                }
            } else if (!pathStart_) {
                pathStart_ = p;
            }
            break;
        case ':':
            if (pathStart_ || queryMark_)
                break;
            if (!authority_) {
                if (!schemeColon_)
                    schemeColon_ = p;
            } else if (!openBracket || bracketClosed) {
                portColon_ = p;
            }
            break;
        case '?':
            if (!queryMark_ && !IsOpaque())
                queryMark_ = p;
            break;
        case '@':
            if (authority_ && !pathStart_ && !queryMark_) {
                userInfoEnd_ = p;
                portColon_ = nullptr; // a colon in the user info is not a port colon
            }
            break;
        case '[':
            if (authority_ && !pathStart_ && !openBracket)
                openBracket = p;
            break;
        case ']':
            if (openBracket)
                bracketClosed = true;
            break;
        default:
            break;
        }
    }
}

const char* URLInfo::AuthorityEnd() const {
    if (!authority_)
        throw NoAuthorityError();
    if (pathStart_)
        return pathStart_;
    if (queryMark_)
        return queryMark_;
    return fragmentMark_ ? fragmentMark_ : end_;
}

const char* URLInfo::PathEnd() const {
    if (queryMark_)
        return queryMark_;
    return fragmentMark_ ? fragmentMark_ : end_;
}

TextRange URLInfo::Scheme() const {
    if (!schemeColon_)
        throw NoSchemeError();
    return {begin_, schemeColon_};
}

TextRange URLInfo::SchemeSpecificPart() const {
    if (!schemeColon_)
        throw NoSchemeError();
    return {schemeColon_ + 1, fragmentMark_ ? fragmentMark_ : end_};
}

TextRange URLInfo::UserInfo() const {
    if (!userInfoEnd_)
        throw NoUserInfoError();
    return {authority_ + 2, userInfoEnd_};
}

TextRange URLInfo::Host() const {
    if (!authority_)
        throw NoHostError();
    const char* start = userInfoEnd_ ? userInfoEnd_ + 1 : authority_ + 2;
    return {start, portColon_ ? portColon_ : AuthorityEnd()};
}

bool URLInfo::HasPort() const {
    return portColon_ && AuthorityEnd() != portColon_ + 1;
}

std::uint32_t URLInfo::Port() const {
    if (!HasPort())
        throw NoPortError();
    std::uint32_t port = 0;
    if (TryParseDecimal32(TextRange(portColon_ + 1, AuthorityEnd()), port) != 0)
        throw InvalidPortNumber();
    return port;
}

bool URLInfo::HasPath() const {
    if (pathStart_)
        return true;
    return !authority_ && RelativePathStart() < PathEnd();
}

TextRange URLInfo::Path() const {
    if (pathStart_)
        return {pathStart_, PathEnd()};
    if (!authority_ && RelativePathStart() < PathEnd())
        return {RelativePathStart(), PathEnd()};
    throw NoPathError();
}

TextRange URLInfo::Query() const {
    if (!queryMark_)
        throw NoQueryError();
    return {queryMark_ + 1, fragmentMark_ ? fragmentMark_ : end_};
}

TextRange URLInfo::Fragment() const {
    if (!fragmentMark_)
        throw NoFragmentError();
    return {fragmentMark_ + 1, end_};
}
