#include "foundation/url/URLPathBuilder.h"

#include "foundation/encoders/URLCoding.h"
#include "foundation/logging/RequirementFailure.h"
#include "foundation/url/URLBuilder.h"
#include "foundation/url/URLErrors.h"
#include "foundation/url/URLPath.h"

#include <algorithm>

URLPathBuilder& URLPathBuilder::Append(TextRange segment) {
    if (!path_.IsEmpty() && path_.View().back() != '/')
        path_.Append(TextRange("/"));
    if (!segment.IsEmpty())
        path_.Append(URLEncode(segment, URLPathCharacters()).Text());
    return *this;
}

URLPathBuilder& URLPathBuilder::Append(AsciiTextRange segment) {
    const auto view = segment.View();
    if (std::any_of(view.begin(), view.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        throw URLPathBuilderaNonAscii();
    return Append(TextRange(segment.begin, segment.end));
}

URLBuilder& URLPathBuilder::End() {
    REQUIRE(builder_ != nullptr); // a stand-alone path has no builder to end in
    return builder_->SetPath(path_.Text());
}
