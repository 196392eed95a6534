// A view of URL text split into its parts in one pass, without copying. The caller's text must
// outlive the view. Parsing never fails; asking for a part the URL lacks throws its error.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

class URLInfo {
public:
    explicit URLInfo(TextRange url);

    TextRange Scheme() const;
    // After the scheme colon up to the fragment mark or the end.
    TextRange SchemeSpecificPart() const;
    TextRange UserInfo() const;
    // May be empty ("file:///x"); an IPv6 host keeps its brackets.
    TextRange Host() const;
    const char* AuthorityEnd() const;
    TextRange Path() const;
    TextRange Query() const;
    TextRange Fragment() const;
    // The port as an unsigned 32-bit number; not checked against 65535.
    std::uint32_t Port() const;

    bool HasScheme() const { return schemeColon_ != nullptr; }
    bool HasAuthority() const { return authority_ != nullptr; }
    bool HasUserInfo() const { return userInfoEnd_ != nullptr; }
    bool HasPort() const;
    bool HasPath() const;
    bool HasQuery() const { return queryMark_ != nullptr; }
    bool HasFragment() const { return fragmentMark_ != nullptr; }
    // A scheme, but neither an authority nor a path start ("mailto:a@b").
    bool IsOpaque() const { return schemeColon_ && !authority_ && !pathStart_; }

private:
    void Parse();
    const char* PathEnd() const;
    // Start of a path that has no "/" of its own: after the scheme colon, or the text's start.
    const char* RelativePathStart() const { return schemeColon_ ? schemeColon_ + 1 : begin_; }

    const char* begin_;
    const char* end_;
    // Each a position in the text, or null when the URL has none.
    const char* schemeColon_ = nullptr;
    const char* authority_ = nullptr;
    const char* userInfoEnd_ = nullptr;
    const char* portColon_ = nullptr;
    const char* pathStart_ = nullptr;
    const char* queryMark_ = nullptr;
    const char* fragmentMark_ = nullptr;
};
