// Message templates: text with "{name}" placeholders. Values are given in order without names;
// each ordinary placeholder takes the next value, built-ins ("_crlf", "_tab", "_obrace", ...)
// take none, and too few or too many values are errors. Names only document the template.
// Holds the template errors, FormatVariable, TemplateToken and TemplateTokenizer.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"
#include "foundation/core/TextRange.h"

#include <span>

// An opening brace without a closing one.
class BadFormatStringError : public DebuggableException {};
// The template has more placeholders than values.
class TooManyFormatArguments : public DebuggableException {};
// The template has too few placeholders for the values.
class TooFewFormatArguments : public DebuggableException {};
// An empty name, or a name with a byte other than a letter, digit or "_" after its first.
class ImproperFormatVariableName : public DebuggableException {};
// A built-in name ("_...") that does not exist.
class UndefinedFormatVariable : public DebuggableException {};

AutoUString<UTF8> ExpandTemplate0(TextRange pattern);
AutoUString<UTF8> ExpandTemplate1(TextRange pattern, TextRange value);
AutoUString<UTF8> ExpandTemplate2(TextRange pattern, TextRange value1, TextRange value2);
AutoUString<UTF8> ExpandTemplate3(TextRange pattern, TextRange value1, TextRange value2,
                                  TextRange value3);

// The building blocks of the expansion.

struct TemplateToken {
    enum class Kind { Literal, Placeholder };
    Kind kind;
    TextRange text; // the literal's bytes, or the placeholder's name
};

class TemplateTokenizer {
public:
    explicit TemplateTokenizer(TextRange pattern) noexcept
        : position_(pattern.begin), end_(pattern.IsEmpty() ? pattern.begin : pattern.end) {}
    // The next token, or false at the end. Throws BadFormatStringError for an unclosed "{".
    bool Next(TemplateToken& token);

private:
    const char* position_;
    const char* end_;
};

struct FormatVariable {
    TextRange name;
    TextRange value;
};

// Throws ImproperFormatVariableName or UndefinedFormatVariable for a name that cannot be used.
void CheckFormatVariableName(TextRange name);
// Whether the name is a built-in's ("_" first).
bool IsBuiltinFormatVariable(TextRange name) noexcept;
// The value of the first pair with that name; UndefinedFormatVariable when there is none.
TextRange LookupFormatVariable(TextRange name, std::span<const FormatVariable> sortedPairs);
// Pairs each ordinary placeholder with the next value into `pairs` (as many as there are
// values), sorted by name then value.
void BindFormatArguments(TextRange pattern, std::span<const TextRange> values,
                         std::span<FormatVariable> pairs);
AutoUString<UTF8> ExpandTokens(TextRange pattern, std::span<const FormatVariable> sortedPairs);
