#include "foundation/core/MessageTemplate.h"

#include "foundation/core/TextUtilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

struct BuiltinVariable {
    TextRange name;
    TextRange text;
};

// Sorted by name in byte order for binary search.
constexpr BuiltinVariable builtins[] = {
    {"_cbrace", "}"}, {"_cr", "\r"},    {"_crlf", "\r\n"},
    {"_lf", "\n"},    {"_obrace", "{"}, {"_tab", "\t"},
};

const TextRange* FindBuiltin(TextRange name) noexcept {
    auto found = std::lower_bound(std::begin(builtins), std::end(builtins), name,
                                  [](const BuiltinVariable& entry, TextRange wanted) {
                                      return TextLess(entry.name, wanted);
                                  });
    if (found == std::end(builtins) || !TextEquals(found->name, name))
        return nullptr;
    return &found->text;
}

bool IsNameByte(char byte) noexcept {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_';
}

template <std::size_t N>
AutoUString<UTF8> Expand(TextRange pattern, const std::array<TextRange, N>& values) {
    std::array<FormatVariable, N> pairs{};
    BindFormatArguments(pattern, values, pairs);
    return ExpandTokens(pattern, pairs);
}

} // namespace

bool TemplateTokenizer::Next(TemplateToken& token) {
    if (position_ == end_)
        return false;
    if (*position_ == '{') {
        const auto* close = static_cast<const char*>(
            std::memchr(position_ + 1, '}', static_cast<std::size_t>(end_ - position_ - 1)));
        if (!close)
            throw BadFormatStringError();
        token = {TemplateToken::Kind::Placeholder, TextRange(position_ + 1, close)};
        position_ = close + 1;
        return true;
    }
    const auto* open = static_cast<const char*>(
        std::memchr(position_, '{', static_cast<std::size_t>(end_ - position_)));
    const char* literalEnd = open ? open : end_;
    token = {TemplateToken::Kind::Literal, TextRange(position_, literalEnd)};
    position_ = literalEnd;
    return true;
}

bool IsBuiltinFormatVariable(TextRange name) noexcept {
    return !name.IsEmpty() && *name.begin == '_';
}

void CheckFormatVariableName(TextRange name) {
    if (name.IsEmpty())
        throw ImproperFormatVariableName();
    if (IsBuiltinFormatVariable(name)) {
        if (!FindBuiltin(name))
            throw UndefinedFormatVariable();
        return;
    }
    if (!std::all_of(name.begin + 1, name.end, IsNameByte))
        throw ImproperFormatVariableName();
}

TextRange LookupFormatVariable(TextRange name, std::span<const FormatVariable> sortedPairs) {
    auto found = std::lower_bound(
        sortedPairs.begin(), sortedPairs.end(), name,
        [](const FormatVariable& pair, TextRange wanted) { return TextLess(pair.name, wanted); });
    if (found == sortedPairs.end() || !TextEquals(found->name, name))
        throw UndefinedFormatVariable();
    return found->value;
}

void BindFormatArguments(TextRange pattern, std::span<const TextRange> values,
                         std::span<FormatVariable> pairs) {
    std::size_t taken = 0;
    TemplateTokenizer tokenizer(pattern);
    TemplateToken token;
    while (tokenizer.Next(token)) {
        if (token.kind != TemplateToken::Kind::Placeholder)
            continue;
        CheckFormatVariableName(token.text);
        if (IsBuiltinFormatVariable(token.text))
            continue;
        if (taken == values.size() || taken == pairs.size())
            throw TooManyFormatArguments();
        pairs[taken] = {token.text, values[taken]};
        ++taken;
    }
    if (taken != values.size())
        throw TooFewFormatArguments();
    std::sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(taken),
              [](const FormatVariable& a, const FormatVariable& b) {
                  if (TextLess(a.name, b.name))
                      return true;
                  return !TextLess(b.name, a.name) && TextLess(a.value, b.value);
              });
}

AutoUString<UTF8> ExpandTokens(TextRange pattern, std::span<const FormatVariable> sortedPairs) {
    AutoUString<UTF8> output;
    TemplateTokenizer tokenizer(pattern);
    TemplateToken token;
    while (tokenizer.Next(token)) {
        if (token.kind == TemplateToken::Kind::Literal) {
            output.Append(token.text);
        } else if (IsBuiltinFormatVariable(token.text)) {
            const TextRange* text = FindBuiltin(token.text);
            if (!text)
                throw UndefinedFormatVariable();
            output.Append(*text);
        } else {
            output.Append(LookupFormatVariable(token.text, sortedPairs));
        }
    }
    return output;
}

AutoUString<UTF8> ExpandTemplate0(TextRange pattern) {
    return Expand<0>(pattern, {});
}

AutoUString<UTF8> ExpandTemplate1(TextRange pattern, TextRange value) {
    return Expand<1>(pattern, {value});
}

AutoUString<UTF8> ExpandTemplate2(TextRange pattern, TextRange value1, TextRange value2) {
    return Expand<2>(pattern, {value1, value2});
}

AutoUString<UTF8> ExpandTemplate3(TextRange pattern, TextRange value1, TextRange value2,
                                  TextRange value3) {
    return Expand<3>(pattern, {value1, value2, value3});
}
