// Appends percent-encoded segments to a URL path, stand-alone or for a URLBuilder.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

class URLBuilder;

class URLPathBuilder {
public:
    // A stand-alone empty path.
    URLPathBuilder() = default;

    // Adds "/" unless the path is empty or already ends with one, then the segment with every
    // byte outside URLPathCharacters escaped.
    URLPathBuilder& Append(TextRange segment);
    URLPathBuilder& Append(const char* segment) { return Append(TextRange(segment)); }
    // The same for a segment that must be ASCII (a site id, a number): a byte of 0x80 or
    // above throws URLPathBuilderaNonAscii and leaves the path unchanged.
    URLPathBuilder& Append(AsciiTextRange segment);
    // Stores the path in the URLBuilder this path was started from and returns that builder;
    // a stand-alone path fails the requirement.
    URLBuilder& End();
    TextRange Text() const { return path_.Text(); }

private:
    friend class URLBuilder;
    URLPathBuilder(URLBuilder& builder, TextRange path) : path_(path), builder_(&builder) {}

    AutoUString<UTF8> path_;
    URLBuilder* builder_ = nullptr;
};
