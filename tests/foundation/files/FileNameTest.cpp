#include "foundation/files/FileName.h"

#include "foundation/files/FileIOError.h"

#include <gtest/gtest.h>
#include <string>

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

// The refusal names the name, escaped as a message writes names; made without one, the class's
// text is its type name alone.
TEST(FileName, TheRefusalNamesTheName) {
    const struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"bad:name", "class IllegalFileName on \"bad:name\""},
        {"a\nb", "class IllegalFileName on \"a%0Ab\""},
        {"q\"\xC2\xAD\x1B", "class IllegalFileName on \"q%22%C2%AD%1B\""},
    };
    for (const Case& c : cases) {
        try {
            FileName name(c.text);
            ADD_FAILURE() << c.message;
        } catch (const IllegalFileName& error) {
            EXPECT_EQ(error.MessageText().View(), c.message);
            EXPECT_STREQ(error.what(), c.message.c_str());
        }
    }
    EXPECT_STREQ(IllegalFileName().what(), "class IllegalFileName");
}

} // namespace
