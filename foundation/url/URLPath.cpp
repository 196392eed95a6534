#include "foundation/url/URLPath.h"

#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/URLCoding.h"

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kPathPunctuation = "!$%&'()*+,-.;=@_~";
constexpr std::string_view kAlphanumericRanges = "A-Za-z0-9";

std::string_view FirstSegmentOf(std::string_view path) {
    const std::size_t from = !path.empty() && path.front() == '/' ? 1 : 0;
    const std::size_t slash = path.find('/', from);
    return path.substr(0, slash == std::string_view::npos ? path.size() : slash);
}

void RemoveLastSegment(std::string& output) {
    if (output.empty())
        return;
    if (output.back() == '/')
        output.pop_back();
    const std::size_t slash = output.rfind('/');
    output.resize(slash == std::string::npos ? 0 : slash);
}

} // namespace

const CharacterSet& URLPathCharacters() {
    static const CharacterSet set(std::string(kPathPunctuation) + ":", kAlphanumericRanges);
    return set;
}

const CharacterSet& URLPathNoColonCharacters() {
    static const CharacterSet set(kPathPunctuation, kAlphanumericRanges);
    return set;
}

AutoUString<UTF8> RemoveDotSegments(TextRange path) {
    // The input shrinks from the front; "/" prefixes that stand for a removed segment are kept
    // by moving the view back one byte over the "/" that is already there.
    std::string_view input = path.View();
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            RemoveLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            RemoveLastSegment(output);
        } else if (input == "." || input == "..") {
            break;
        } else {
            const std::string_view segment = FirstSegmentOf(input);
            output.append(segment);
            input.remove_prefix(segment.size());
        }
    }
    return AutoUString<UTF8>(TextRange(output));
}

AutoUString<UTF8> FirstPathSegment(TextRange path) {
    return AutoUString<UTF8>(TextRange(FirstSegmentOf(path.View())));
}

AutoUString<UTF8> EncodeFirstRelativeSegment(TextRange path) {
    const std::string_view first = FirstSegmentOf(path.View());
    if (first.find(':') == std::string_view::npos)
        return AutoUString<UTF8>(path);
    AutoUString<UTF8> result = URLEncode(TextRange(first), URLPathNoColonCharacters());
    result.Append(TextRange(path.View().substr(first.size())));
    return result;
}

TextRange StripLeadingSlash(TextRange range) {
    if (!range.IsEmpty() && *range.begin == '/')
        ++range.begin;
    return range;
}

TextRange LastPathSegment(TextRange path) {
    const std::string_view rest = StripLeadingSlash(path).View();
    const std::size_t slash = rest.rfind('/');
    return TextRange(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}
