#include "win32/internal/CommandLineText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using win32::detail::CommandLineText;
using win32::detail::SplitCommandLine;
using Arguments = std::vector<std::u16string>;

TEST(CommandLineText, SplitsByTheRulesOfTheRunTime) {
    const struct Case {
        std::u16string text;
        Arguments expected;
    } cases[] = {
        {u"", {u""}},
        {u"prog", {u"prog"}},
        {u"prog  a\tb ", {u"prog", u"a", u"b"}},
        // The program ends at a blank or at its closing quote, with no escapes.
        {u"\"C:\\Program Files\\x.exe\" a", {u"C:\\Program Files\\x.exe", u"a"}},
        {u"pro\\\"g a", {u"pro\\\"g", u"a"}},
        {u"\"unclosed program", {u"unclosed program"}},
        // Quoted parts keep blanks and may sit inside an argument.
        {u"p \"a b\" c\" \"d", {u"p", u"a b", u"c d"}},
        {u"p \"\"", {u"p", u""}},
        // Backslashes: literal unless before a double quote.
        {u"p a\\\\b \\\\", {u"p", u"a\\\\b", u"\\\\"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
        // Two double quotes inside quotes are one literal quote, and the quoted part ends.
        {u"p \"a\"\"b c\"", {u"p", u"a\"b", u"c"}},
        {u"p \"a\"\"\"b c\"", {u"p", u"a\"b c"}},
        {u"p \"unclosed arg", {u"p", u"unclosed arg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(SplitCommandLine(c.text), c.expected);
    }
}

TEST(CommandLineText, SplittingTheTextGivesTheArgumentsBack) {
    const Arguments vectors[] = {
        {u"/usr/bin/nerio-service"},
        {u"/opt/my app/nerio", u"--encrypt", u"pa ss"},
        {u"", u""},
        {u"p", u"", u"a", u""},
        {u"p", u"\"", u"\\", u"\\\\", u"a\\", u"a b\\", u"a\\\"b", u"\\\"\\\\\""},
        {u"p", u"--user=x \"y\"\tz", u"--password=\\\\server\\share\\", u"-restart"},
        {u"p", u"\u00e9\u20ac\U0001F600", u"\n\r"},
    };
    for (const Arguments& arguments : vectors) {
        const std::u16string text = CommandLineText(arguments);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(SplitCommandLine(text), arguments);
    }
}

TEST(CommandLineText, AProgramCannotHoldADoubleQuote) {
    EXPECT_EQ(SplitCommandLine(CommandLineText({u"/tmp/a\"b c", u"x"})),
              (Arguments{u"/tmp/ab c", u"x"}));
}

} // namespace
