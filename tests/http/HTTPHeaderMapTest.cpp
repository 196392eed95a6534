#include "http/HTTPHeaderMap.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Pairs(const HTTPHeaderMap& map) {
    std::vector<std::string> pairs;
    map.ForEach([&](TextRange name, TextRange value) {
        pairs.push_back(std::string(name.View()) + "=" + std::string(value.View()));
    });
    return pairs;
}

TEST(HTTPHeaderMapTest, NamesShareAnEntryWhateverTheirCaseAndSortIgnoringIt) {
    HTTPHeaderMap map;
    map.Add("Set-Cookie", "a=1");
    map.Add("x-b", "2");
    map.Add("set-cookie", "b=2");
    map.Add("X-A", "1");
    map.Add("SET-COOKIE", "");
    EXPECT_EQ(Pairs(map), (std::vector<std::string>{"Set-Cookie=a=1", "Set-Cookie=b=2",
                                                    "Set-Cookie=", "X-A=1", "x-b=2"}));
    ASSERT_NE(map.Find("SET-cookie"), nullptr);
    EXPECT_EQ(map.Find("SET-cookie")->size(), 3u);
    EXPECT_EQ(map.Find("x-c"), nullptr);
}

TEST(HTTPHeaderMapTest, TheSizeLimitRefusesAFieldAndKeepsTheMapAsItWas) {
    struct LimitGuard {
        ~LimitGuard() { SetHTTPHeaderSizeLimit(0xFFFFFFFF); }
    } guard;
    HTTPHeaderMap map;
    // An entry costs its name, 120, 96 per value slot and its values; a new field is checked
    // with the room its copies reserve (64 bytes each at least).
    SetHTTPHeaderSizeLimit(128);
    map.Add("a", "b");
    EXPECT_THROW(map.Add("c", "d"), HTTPHeadersTooLarge);
    EXPECT_EQ(Pairs(map), std::vector<std::string>{"a=b"});
    try {
        map.Add("c", "d");
    } catch (const HTTPHeadersTooLarge& error) {
        EXPECT_STREQ(error.what(), "The maximun allowed size for HTTP headers has been reached.");
    }
    SetHTTPHeaderSizeLimit(0xFFFFFFFF);
    for (int i = 0; i < 1000; ++i)
        map.Add("many", std::string(100, 'v'));
    EXPECT_EQ(map.Find("many")->size(), 1000u);
}

} // namespace
