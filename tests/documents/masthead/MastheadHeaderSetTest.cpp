#include "documents/masthead/MastheadHeaderSet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const HashAlgorithmNameList& list) {
    std::vector<std::string> names;
    for (const auto& name : list)
        names.emplace_back(name.View());
    return names;
}

using Strings = std::vector<std::string>;

struct DigestCase {
    std::string raw;
    Strings names;
};

const DigestCase digestCases[] = {
    {"", {"sha256", "sha1"}},
    {" \t\r\n", {"sha256", "sha1"}},
    {"sha1; sha256", {"sha1", "sha256"}},
    {"SHA-256", {"SHA-256"}},
    // Not validated here: the digest policy drops what it does not know.
    {"md4;;whirlpool ", {"md4", "", "whirlpool"}},
};

TEST(MastheadHeaderSet, DigestListsAreParsedOnceWithTheDefaultForNone) {
    for (const auto& c : digestCases) {
        MastheadHeaderSet headers;
        headers.downloadDigests.RawText() = c.raw;
        headers.signatureDigests.RawText() = c.raw;
        EXPECT_EQ(Names(headers.DownloadHashAlgorithms()), c.names) << c.raw;
        EXPECT_EQ(Names(headers.SignatureHashAlgorithms()), c.names) << c.raw;
        EXPECT_TRUE(headers.downloadDigests.RawText().empty());
        // Again, without parsing: the same list.
        const HashAlgorithmNameList* first = &headers.DownloadHashAlgorithms();
        EXPECT_EQ(&headers.DownloadHashAlgorithms(), first);
        EXPECT_EQ(Names(*first), c.names) << c.raw;
    }
}

TEST(MastheadHeaderSet, ALaterHeaderReplacesAParsedList) {
    MastheadHeaderSet headers;
    headers.downloadDigests.RawText() = "sha1";
    EXPECT_EQ(Names(headers.DownloadHashAlgorithms()), Strings{"sha1"});
    headers.downloadDigests.RawText() = "sha384;sha512";
    EXPECT_EQ(Names(headers.DownloadHashAlgorithms()), (Strings{"sha384", "sha512"}));
    EXPECT_EQ(Names(headers.SignatureHashAlgorithms()), (Strings{"sha256", "sha1"}));
}

TEST(MastheadHeaderSet, CopiesOwnTheirTexts) {
    MastheadHeaderSet headers;
    headers.gatherURL.Assign(TextRange("https://a:1"));
    MastheadHeaderSet copy = headers;
    headers.gatherURL.Assign(TextRange("https://b:2"));
    EXPECT_EQ(copy.gatherURL.Text().View(), "https://a:1");
    copy = headers;
    EXPECT_EQ(copy.gatherURL.Text().View(), "https://b:2");
    EXPECT_NE(copy.gatherURL.Text().begin, headers.gatherURL.Text().begin);
}

} // namespace
