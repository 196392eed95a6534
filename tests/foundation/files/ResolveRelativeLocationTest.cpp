#include "foundation/files/ResolveRelativeLocation.h"

#include "foundation/files/FileIOError.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const std::vector<TextRange>& segments) {
    std::vector<std::string> texts;
    for (const TextRange& segment : segments)
        texts.emplace_back(segment.View());
    return texts;
}

TEST(SplitPathSegments, KeepsEmptySegmentsAndStopsAtAZeroByte) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Texts(SplitPathSegments(TextRange("a/b\\c"))), (V{"a", "b", "c"}));
    EXPECT_EQ(Texts(SplitPathSegments(TextRange("/a/"))), (V{"", "a", ""}));
    EXPECT_EQ(Texts(SplitPathSegments(TextRange(""))), (V{""}));
    EXPECT_EQ(Texts(SplitPathSegments(TextRange(std::string_view("a/b\0/../c", 9)))),
              (V{"a", "b"}));
}

TEST(NormalizePathSegments, NeverClimbsAboveTheBase) {
    const struct {
        const char* path;
        std::vector<std::string> segments;
    } cases[] = {
        {"../../x", {"x"}},
        {"a/../../b/c", {"b", "c"}},
        {"a/./b//c/", {"a", "b", "c"}},
        {"a/b/../..", {}},
        {"..", {}},
        {"./.", {}},
        {"a/../b/../c", {"c"}},
        {".../..", {}},
        {"a/b/c/../../d", {"a", "d"}},
    };
    for (const auto& c : cases) {
        std::vector<TextRange> segments = SplitPathSegments(TextRange(c.path));
        NormalizePathSegments(segments);
        EXPECT_EQ(Texts(segments), c.segments) << c.path;
    }
}

// Hostile names against a base: each resolves below the base or is refused.
TEST(ResolveRelativeLocation, HostileNames) {
    const FileLocation base("/srv/target");
    const struct {
        std::string name;
        std::optional<std::string> location; // nullopt: IllegalFileName
    } cases[] = {
        {"../../x.txt", "/srv/target\\x.txt"},
        {"/etc/passwd", "/srv/target\\etc\\passwd"},
        {"\\\\server\\share\\x", "/srv/target\\server\\share\\x"},
        {"a/../../../b", "/srv/target\\b"},
        {"..", "/srv/target"},
        {"", "/srv/target"},
        {std::string("ok\0/../../x", 11), "/srv/target\\ok"},
        {"\xE2\x80\xAE.txt", "/srv/target\\\xE2\x80\xAE.txt"},
        {"C:/x", std::nullopt},
        {"C:\\Windows\\x", std::nullopt},
        {"a:b", std::nullopt},
        {"\\\\?\\C:\\x", std::nullopt},
        {"x\x01", std::nullopt},
        {"x\t", std::nullopt},
        {"x\r\ny", std::nullopt},
        {"x\x1b[31m", std::nullopt},
        {"a/\"b\"", std::nullopt},
        {"*", std::nullopt},
        {"a<", std::nullopt},
        {">a", std::nullopt},
        {"what?", std::nullopt},
        {"a|b", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.location) {
            EXPECT_EQ(ResolveRelativeLocation(base, TextRange(c.name)).Text().View(), *c.location)
                << c.name;
        } else {
            EXPECT_THROW(ResolveRelativeLocation(base, TextRange(c.name)), IllegalFileName)
                << c.name;
        }
    }
}

} // namespace
