#include "win32/PathPattern.h"

#include <gtest/gtest.h>

namespace {

TEST(PathPattern, FollowsTheWindowsPatternRules) {
    struct Case {
        const char* name;
        const char* patterns;
        bool matches;
    } cases[] = {
        {"noext", "*.*", true},
        {"a.txt", "*.*", true},
        {".hidden", "*", true},
        {"a.txt", "*.txt", true},
        {"A.TXT", "*.txt", true},
        {"a.txte", "*.txt", false},
        {"a.tx", "*.txt", false},
        {"report.log", "rep?rt.*", true},
        {"rep.log", "rep?rt.*", false},
        {"x.tmp", "*.log; *.tmp", true},
        {"x.bin", "*.log;*.tmp", false},
        {"\xc3\x84.txt", "\xc3\xa4.txt", false}, // only ASCII letters fold
        {"abcabd", "*abd", true},
        {"", "*", true},
        {"a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::PathMatchSpecW(c.name, c.patterns), c.matches)
            << c.name << " against " << c.patterns;
}

} // namespace
