#include "foundation/core/MessageTemplate.h"

#include "foundation/core/FormatOverrideContext.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

AutoUString<UTF8> ExpandWith(TextRange pattern, const std::vector<TextRange>& values) {
    switch (values.size()) {
    case 0:
        return ExpandTemplate0(pattern);
    case 1:
        return ExpandTemplate1(pattern, values[0]);
    case 2:
        return ExpandTemplate2(pattern, values[0], values[1]);
    default:
        return ExpandTemplate3(pattern, values[0], values[1], values[2]);
    }
}

TEST(MessageTemplate, Expansions) {
    struct Case {
        std::string pattern;
        std::vector<TextRange> values;
        std::string expected;
    } cases[] = {
        {"", {}, ""},
        {"plain text", {}, "plain text"},
        {"a}b", {}, "a}b"},
        {"a{_crlf}b", {}, "a\r\nb"},
        {"{_obrace}x{_cbrace}", {}, "{x}"},
        {"{_cr}{_lf}{_tab}", {}, "\r\n\t"},
        {"File error \"{e}\"", {"disk full"}, "File error \"disk full\""},
        {"Windows Error 0x{err}: {msg}",
         {"5", "Access is denied."},
         "Windows Error 0x5: Access is denied."},
        {"{c}{b}{a}", {"1", "2", "3"}, "123"},  // values pair by position, not by name
        {"{p} and {p}", {"B", "A"}, "A and A"}, // a repeated name shows the smaller value
        {"{0x}", {"v"}, "v"},                   // the first byte is not restricted further
        {"{x_1}{_tab}", {"v"}, "v\t"},
        {"{{b}", {"v"}, "v"}, // the name "{b" runs to the first closing brace
        {"{x}", {""}, ""},
        {std::string(100, 'z') + "{x}", {"!"}, std::string(100, 'z') + "!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandWith(c.pattern, c.values).View(), c.expected) << c.pattern;
}

TEST(MessageTemplate, Errors) {
    auto expectError = [](const char* pattern, std::vector<TextRange> values, auto error) {
        using Error = decltype(error);
        EXPECT_THROW(ExpandWith(pattern, values), Error) << pattern;
    };
    expectError("{x}", {}, TooManyFormatArguments());
    expectError("{x} {y}", {"1"}, TooManyFormatArguments());
    expectError("none", {"1"}, TooFewFormatArguments());
    expectError("{x}", {"1", "2"}, TooFewFormatArguments());
    expectError("a{x", {"1"}, BadFormatStringError());
    expectError("{", {}, BadFormatStringError());
    expectError("{}", {"1"}, ImproperFormatVariableName());
    expectError("{a-b}", {"1"}, ImproperFormatVariableName());
    expectError("{a b}", {"1"}, ImproperFormatVariableName());
    expectError("{a{b}", {"1"}, ImproperFormatVariableName());
    expectError("{_nothing}", {}, UndefinedFormatVariable());
    expectError("{_}", {}, UndefinedFormatVariable());
    // The first offending token decides.
    expectError("{a-b}{", {"1"}, ImproperFormatVariableName());
    expectError("{x}{y}{_bad}", {"1"}, TooManyFormatArguments());
    expectError("{_bad}{x}{y}", {"1"}, UndefinedFormatVariable());
    expectError("{x}{", {"1", "2"}, BadFormatStringError());
}

TEST(MessageTemplate, ErrorsReportTheirTypeName) {
    try {
        ExpandTemplate0("{x}");
        FAIL() << "no error";
    } catch (const DebuggableException& e) {
        EXPECT_EQ(e.MessageText().View(), "class TooManyFormatArguments");
        EXPECT_STREQ(e.what(), "class TooManyFormatArguments");
    }
}

TEST(MessageTemplate, BindingSortsPairsByNameThenValue) {
    const TextRange values[] = {"3", "1", "2", "0"};
    FormatVariable pairs[4];
    BindFormatArguments("{b}{a}{c}{a}", values, pairs);
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"a", "0"}, {"a", "1"}, {"b", "3"}, {"c", "2"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].name.View(), expected[i].first) << i;
        EXPECT_EQ(pairs[i].value.View(), expected[i].second) << i;
    }
    EXPECT_EQ(LookupFormatVariable("c", pairs).View(), "2");
    EXPECT_THROW(LookupFormatVariable("d", pairs), UndefinedFormatVariable);
}

TEST(TemplateTokenizer, Tokens) {
    TemplateTokenizer tokenizer("ab{c}}{d}");
    TemplateToken token;
    std::vector<std::pair<bool, std::string>> seen;
    while (tokenizer.Next(token))
        seen.emplace_back(token.kind == TemplateToken::Kind::Placeholder, token.text.View());
    const std::vector<std::pair<bool, std::string>> expected = {
        {false, "ab"}, {true, "c"}, {false, "}"}, {true, "d"}};
    EXPECT_EQ(seen, expected);
}

TEST(FormatOverrideContext, NewestTableWinsAndDefaultsStay) {
    auto& context = FormatOverrideContext::Instance();
    EXPECT_EQ(FormatString("greeting", "Hello").text.View(), "Hello");
    EXPECT_EQ(context.Text("greeting").View(), "greeting");

    const FormatOverride older[] = {{"farewell", "Bye"}, {"greeting", "Hi"}};
    const FormatOverride newer[] = {{"greeting", "Howdy"}};
    FormatOverrideTable olderTable(older), newerTable(newer);
    EXPECT_EQ(olderTable.Lookup("farewell").View(), "Bye");
    EXPECT_THROW(olderTable.Lookup("nothing"), FormatOverrideNotFound);

    auto first = context.Register(olderTable);
    auto second = context.Register(newerTable);
    EXPECT_EQ(FormatString("greeting", "Hello").text.View(), "Howdy");
    EXPECT_EQ(FormatString("farewell", "Goodbye").text.View(), "Bye");
    EXPECT_TRUE(context.ContainsKey("farewell"));
    context.Remove(second);
    EXPECT_EQ(FormatString("greeting", "Hello").text.View(), "Hi");
    context.Remove(first);
    EXPECT_EQ(FormatString("greeting", "Hello").text.View(), "Hello");
    EXPECT_FALSE(context.ContainsKey("farewell"));
}

} // namespace
