#include "foundation/files/FileName.h"

#include "foundation/files/FileIOError.h"

#include <gtest/gtest.h>

namespace {

TEST(FileName, AcceptsOrdinaryNamesUpTo256Bytes) {
    for (std::string text : {std::string("..."), std::string("CON"), std::string("\xc3\xa4.txt"),
                             std::string("a\0b", 3), std::string(256, 'a')}) {
        FileName name(text);
        EXPECT_EQ(name.Text().View(), text);
    }
    EXPECT_TRUE(FileName(std::string(257, 'a')).IsEmpty());
    EXPECT_TRUE(FileName("").IsEmpty());
}

TEST(FileName, RefusesReservedAndIllegalNames) {
    EXPECT_THROW(FileName("."), IllegalFileNameReserved);
    EXPECT_THROW(FileName(".."), IllegalFileNameReserved);
    for (const char* text :
         {"a:b", "a\"b", "a*", "a/b", "a<", "a>", "a?", "a\\b", "a|b", "a\tb", "\x1f", "\x01"})
        EXPECT_THROW(FileName{text}, IllegalFileName) << text;
}

TEST(FileName, AssignKeepsTheOldNameWhenRefused) {
    FileName name("good");
    EXPECT_THROW(name.Assign("bad:name"), IllegalFileName);
    EXPECT_EQ(name.Text().View(), "good");
}

} // namespace
