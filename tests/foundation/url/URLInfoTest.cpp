#include "foundation/url/URLInfo.h"

#include "foundation/url/URLErrors.h"
#include "foundation/url/URLFileInfo.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// What each accessor gives for one URL: the part's text, or nullopt when it throws its error.
struct Parts {
    const char* url;
    std::optional<std::string> scheme, userInfo, host, path, query, fragment;
    std::optional<std::uint32_t> port;
    bool opaque = false;
};

template <typename Error, typename Accessor>
std::optional<std::string> PartOrNone(Accessor accessor) {
    try {
        return std::string(accessor().View());
    } catch (const Error&) {
        return std::nullopt;
    }
}

class URLInfoParts : public testing::TestWithParam<Parts> {};

TEST_P(URLInfoParts, SplitsIntoItsParts) {
    const Parts& expected = GetParam();
    const URLInfo info{TextRange(expected.url)};
    EXPECT_EQ(PartOrNone<NoSchemeError>([&] { return info.Scheme(); }), expected.scheme);
    EXPECT_EQ(PartOrNone<NoUserInfoError>([&] { return info.UserInfo(); }), expected.userInfo);
    EXPECT_EQ(PartOrNone<NoHostError>([&] { return info.Host(); }), expected.host);
    EXPECT_EQ(PartOrNone<NoPathError>([&] { return info.Path(); }), expected.path);
    EXPECT_EQ(info.HasPath(), expected.path.has_value());
    EXPECT_EQ(PartOrNone<NoQueryError>([&] { return info.Query(); }), expected.query);
    EXPECT_EQ(PartOrNone<NoFragmentError>([&] { return info.Fragment(); }), expected.fragment);
    EXPECT_EQ(info.HasPort(), expected.port.has_value());
    if (expected.port)
        EXPECT_EQ(info.Port(), *expected.port);
    else
        EXPECT_THROW(info.Port(), NoPortError);
    EXPECT_EQ(info.IsOpaque(), expected.opaque);
}

using S = std::string;
constexpr std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, URLInfoParts,
    testing::Values(
        // Everything, with a colon in the user info that is not the port colon.
        Parts{"https://us:er@host.example:8080/a/b.exe?q=1&r#frag", S("https"), S("us:er"),
              S("host.example"), S("/a/b.exe"), S("q=1&r"), S("frag"), 8080},
        Parts{"https://[fe80::1%25eth0]:443/x", S("https"), none, S("[fe80::1%25eth0]"), S("/x"),
              none, none, 443},
        // User info before a bracketed host: its colon is not the port colon either.
        Parts{"http://u:p@[::1]:8080/x?q", S("http"), S("u:p"), S("[::1]"), S("/x"), S("q"), none,
              8080},
        // No closing bracket: no colon is a port colon.
        Parts{"http://[::1:80/p", S("http"), none, S("[::1:80"), S("/p"), none, none, none},
        // A colon followed directly by the path is no port.
        Parts{"http://host:/p", S("http"), none, S("host"), S("/p"), none, none, none},
        Parts{"http://host:99999", S("http"), none, S("host"), none, none, none, 99999},
        Parts{"http://host", S("http"), none, S("host"), none, none, none, none},
        // Opaque: "?" is no query mark; path and scheme-specific part are the rest.
        Parts{"mailto:someone@example.com?subject=hi", S("mailto"), none, none,
              S("someone@example.com?subject=hi"), none, none, none, true},
        Parts{"a/b/c?x#y", none, none, none, S("a/b/c"), S("x"), S("y"), none},
        // Three slashes: an empty host, the path starts at the third.
        Parts{"file:///etc/hosts", S("file"), none, S(""), S("/etc/hosts"), none, none, none},
        // The first "#" ends the scan.
        Parts{"http://h/p#f?q", S("http"), none, S("h"), S("/p"), none, S("f?q"), none},
        Parts{"//host:81/p", none, none, S("host"), S("/p"), none, none, 81},
        Parts{"/abs/path", none, none, none, S("/abs/path"), none, none, none},
        Parts{"http:/abs", S("http"), none, none, S("/abs"), none, none, none},
        Parts{"", none, none, none, none, none, none, none},
        Parts{"?only", none, none, none, none, S("only"), none, none},
        Parts{"http://u@h@k:1/", S("http"), S("u@h"), S("k"), S("/"), none, none, 1}));

TEST(URLInfo, PortTextThatIsNotANumberIsInvalid) {
    for (const char* url : {"http://h:8a/", "http://h:-1", "http://h:4294967296/"}) {
        const URLInfo info{TextRange(url)};
        EXPECT_TRUE(info.HasPort()) << url;
        EXPECT_THROW(info.Port(), InvalidPortNumber) << url;
    }
    EXPECT_EQ(URLInfo(TextRange("http://h:4294967295/")).Port(), 4294967295u);
}

TEST(URLInfo, ErrorsCarryTheirFixedMessages) {
    const URLInfo info{TextRange("relative")};
    const struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { info.Scheme(); }, "URLInfo: Attempt to use missing Scheme."},
        {[&] { info.SchemeSpecificPart(); }, "URLInfo: Attempt to use missing Scheme."},
        {[&] { info.AuthorityEnd(); }, "URLInfo: Attempt to use missing Authority."},
        {[&] { info.UserInfo(); }, "URLInfo: Attempt to use missing UserInfo."},
        {[&] { info.Host(); }, "URLInfo: Attempt to use missing Host."},
        {[&] { info.Port(); }, "URLInfo: Attempt to use missing Port."},
        {[&] { URLInfo(TextRange("http://h")).Path(); }, "URLInfo: Attempt to use missing Path."},
        {[&] { info.Query(); }, "URLInfo: Attempt to use missing Query."},
        {[&] { info.Fragment(); }, "URLInfo: Attempt to use missing Fragment."},
        {[&] { URLInfo(TextRange("http://h:x")).Port(); }, "URLInfo: Invalid port number."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const InvalidURLInfoUse& e) {
            EXPECT_EQ(e.MessageText().View(), c.message);
            EXPECT_STREQ(e.what(), c.message.c_str());
        }
    }
}

TEST(URLInfo, SchemeSpecificPartAndAuthorityEnd) {
    const URLInfo info{TextRange("urn:a:b#c")};
    EXPECT_EQ(info.SchemeSpecificPart().View(), "a:b");
    const char* text = "http://h:8/p?q";
    EXPECT_EQ(URLInfo(TextRange(text)).AuthorityEnd(), text + 10);
    const char* queryOnly = "http://h?q";
    EXPECT_EQ(URLInfo(TextRange(queryOnly)).AuthorityEnd(), queryOnly + 8);
}

TEST(URLFileInfo, TakesTheLastPathSegment) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://h/a/b.exe?x=1", "b.exe"},
        {"https://h/a/", ""},
        {"https://h", ""},
        {"https://h/", ""},
        {"name.txt", "name.txt"},
        {"/x", "x"},
        {"https://h//y", "y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLFileInfo(TextRange(c.url)).FileName().View(), c.name) << c.url;
}

} // namespace
