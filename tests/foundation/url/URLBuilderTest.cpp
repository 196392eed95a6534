#include "foundation/url/URLBuilder.h"

#include "foundation/logging/RequirementFailure.h"
#include "foundation/url/URLErrors.h"
#include "foundation/url/URLInfo.h"
#include "foundation/url/URLPath.h"
#include "foundation/url/URLPathBuilder.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Text(const AutoUString<UTF8>& text) {
    return std::string(text.View());
}

TEST(URLBuilder, BuildsTheServiceRequestURL) {
    URLBuilder builder;
    builder.SetScheme("https").SetHost("root.example").SetPort(52311);
    builder.BuildPath()
        .Append("api")
        .Append("nerio-sites")
        .Append(AsciiTextRange("1234"))
        .End()
        .SetQuery("x=1");
    EXPECT_EQ(Text(builder.ToText()), "https://root.example:52311/api/nerio-sites/1234?x=1");
}

TEST(URLBuilder, WritesTheParts) {
    const struct {
        std::function<void(URLBuilder&)> set;
        const char* expected;
    } cases[] = {
        {[](URLBuilder& b) { b.SetScheme("https").SetHost("fe80::1").SetPort(443); },
         "https://[fe80::1]:443"},
        {[](URLBuilder& b) { b.SetScheme("https").SetHost("[::1]").SetPort(0); },
         "https://[::1]:0"},
        {[](URLBuilder& b) { b.SetHost("h").SetPath("a/../b"); }, "//h/b"},
        {[](URLBuilder& b) { b.SetHost("h").SetPath("/x/./y/../z"); }, "//h/x/z"},
        {[](URLBuilder& b) { b.SetHost("h").SetPath("//a"); }, "//h//a"},
        {[](URLBuilder& b) { b.SetScheme("http").SetHost("h").SetQuery("").SetFragment(""); },
         "http://h#"},
        {[](URLBuilder& b) { b.SetUserInfo("u").SetPort(8).SetPath("/p"); }, "/p"},
        {[](URLBuilder& b) { b.SetScheme("http").SetUserInfo("u:p").SetHost("h"); },
         "http://u:p@h"},
        {[](URLBuilder& b) { b.SetHost(""); }, "//"},
        // Relative paths: a colon in the first segment is escaped, later ones are not.
        {[](URLBuilder& b) { b.SetPath("a:b/c:d"); }, "a%3ab/c:d"},
        {[](URLBuilder& b) { b.SetPath("a/../b"); }, "a/../b"},
        {[](URLBuilder& b) { b.SetScheme("x").SetPath("a:b"); }, "x:a:b"},
        // An authority stands for the whole scheme-specific part.
        {[](URLBuilder& b) { b.SetScheme("urn").SetAuthority("a:b").SetHost("h").SetPath("p"); },
         "urn:a:b"},
    };
    for (const auto& c : cases) {
        URLBuilder builder;
        c.set(builder);
        EXPECT_EQ(Text(builder.ToText()), c.expected);
    }
}

TEST(URLBuilder, RoundTripsParsedURLs) {
    for (const char* url : {"https://us:er@h:8080/a/b?q#f", "mailto:a@b.example?subject=x",
                            "mailto:a@b?x#frag", "http://[::1]:80/", "http://u:p@[fe80::1]:8/a",
                            "file:///etc/hosts", "rel/path?x", "https://h:65536/"}) {
        EXPECT_EQ(Text(URLBuilder(TextRange(url)).ToText()), url);
    }
}

TEST(URLBuilder, SwitchesAURLToHttps) {
    URLBuilder builder(TextRange("http://h:1/a/./b/../c?x=1#top"));
    builder.SetScheme("https");
    EXPECT_EQ(Text(builder.ToText()), "https://h:1/a/c?x=1#top");
}

TEST(URLBuilder, RejectsANonNumericPort) {
    EXPECT_THROW(URLBuilder(TextRange("http://h:8o/")), InvalidPortNumber);
}

TEST(URLPathBuilder, EncodesSegments) {
    URLPathBuilder path;
    path.Append("a b").Append("c/d").Append("%41").Append("\xC3\xA9:x");
    EXPECT_EQ(std::string(path.Text().View()), "a%20b/c%2fd/%41/%c3%a9:x");
    path.Append("");
    EXPECT_EQ(std::string(path.Text().View()), "a%20b/c%2fd/%41/%c3%a9:x/");
    path.Append("z");
    EXPECT_EQ(std::string(path.Text().View()), "a%20b/c%2fd/%41/%c3%a9:x/z");
}

// Every byte against the two path character classes: kept as it is, or "%" and two
// lower-case hex digits.
TEST(URLPath, CharacterClassesKeepExactlyTheirBytes) {
    const std::string kept = "!$%&'()*+,-.;=@_~";
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        const bool alphanumeric = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                  (byte >= '0' && byte <= '9');
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02x", value);
        const bool noColonKeeps = alphanumeric || kept.find(byte) != std::string::npos;
        const std::string segment(1, byte);
        URLPathBuilder path;
        path.Append(TextRange(segment));
        EXPECT_EQ(std::string(path.Text().View()),
                  noColonKeeps || byte == ':' ? segment : std::string(escaped))
            << value;
        if (byte == '/')
            continue; // it would end the first segment
        EXPECT_EQ(Text(EncodeFirstRelativeSegment(TextRange(segment + ":"))),
                  (noColonKeeps ? segment : std::string(escaped)) + "%3a")
            << value;
    }
}

TEST(URLPathBuilder, AsciiSegmentsRefuseHighBytes) {
    URLPathBuilder path;
    path.Append(AsciiTextRange("12"));
    EXPECT_THROW(path.Append(AsciiTextRange("3\x80")), URLPathBuilderaNonAscii);
    EXPECT_EQ(std::string(path.Text().View()), "12");
    try {
        path.Append(AsciiTextRange("\xff"));
        ADD_FAILURE() << "a high byte was accepted";
    } catch (const URLPathBuilderaNonAscii& e) {
        EXPECT_STREQ(e.what(), "class URLPathBuilderaNonAscii");
    }
}

TEST(URLPathBuilder, ContinuesTheBuildersPath) {
    URLBuilder builder(TextRange("https://h/base"));
    builder.BuildPath().Append("x").End();
    EXPECT_EQ(Text(builder.ToText()), "https://h/base/x");
    URLBuilder trailing(TextRange("https://h/base/"));
    trailing.BuildPath().Append("x").End();
    EXPECT_EQ(Text(trailing.ToText()), "https://h/base/x");
    URLPathBuilder standAlone;
    standAlone.Append("x");
    EXPECT_THROW(standAlone.End(), RequirementFailure);
}

TEST(URLPath, RemovesDotSegments) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b", "/a/b"},
        {"/a/b/..", "/a/"},
        {"/a//../b", "/b"},
        {"../x", "x"},
        {"./x", "x"},
        {"/.", "/"},
        {"..", ""},
        {".", ""},
        {"/../../x", "/x"},
        {"a/..", "/"},
        {"", ""},
        {"/a/b/c/./../../g", "/a/g"},
        {"mid/content=5/../6", "mid/6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(RemoveDotSegments(TextRange(c.in))), c.out) << c.in;
}

TEST(URLPath, SegmentHelpers) {
    EXPECT_EQ(Text(FirstPathSegment(TextRange("/a/b"))), "/a");
    EXPECT_EQ(Text(FirstPathSegment(TextRange("a/b"))), "a");
    EXPECT_EQ(Text(FirstPathSegment(TextRange("//b"))), "/");
    EXPECT_EQ(Text(EncodeFirstRelativeSegment(TextRange("a:b/c"))), "a%3ab/c");
    EXPECT_EQ(Text(EncodeFirstRelativeSegment(TextRange("ab/c:d"))), "ab/c:d");
    EXPECT_EQ(StripLeadingSlash(TextRange("//a")).View(), "/a");
    EXPECT_EQ(StripLeadingSlash(TextRange("a")).View(), "a");
    EXPECT_EQ(LastPathSegment(TextRange("/a/b.exe")).View(), "b.exe");
    EXPECT_EQ(LastPathSegment(TextRange("/a/")).View(), "");
    EXPECT_EQ(LastPathSegment(TextRange("/")).View(), "");
}

} // namespace
