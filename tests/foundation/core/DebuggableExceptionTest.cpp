#include "foundation/core/DebuggableException.h"

#include "foundation/core/ExceptionPL.h"

#include <gtest/gtest.h>
#include <string>

namespace Windows {
class RegistryValueIsEmpty : public DebuggableException {};
} // namespace Windows

namespace {

class Plain : public DebuggableException {};

TEST(DebuggableException, ClassWithoutTextReportsItsTypeName) {
    const Windows::RegistryValueIsEmpty qualified;
    EXPECT_STREQ(qualified.what(), "class Windows::RegistryValueIsEmpty");
    EXPECT_EQ(qualified.MessageText().View(), "class Windows::RegistryValueIsEmpty");
    const DebuggableException& asBase = qualified;
    EXPECT_STREQ(asBase.what(), "class Windows::RegistryValueIsEmpty");
    EXPECT_EQ(Plain().MessageText().View(), "class (anonymous namespace)::Plain");
    EXPECT_STREQ(DebuggableException().what(), "class DebuggableException");
}

TEST(ExceptionPL, MessageAndWhat) {
    const std::string long_text(200, 'm');
    struct Case {
        ExceptionPL exception;
        std::string message;
        std::string what;
    } cases[] = {
        {ExceptionPL(TextRange("disk full")), "disk full", "disk full"},
        {ExceptionPL(TextRange(long_text)), long_text, long_text},
        {ExceptionPL(TextRange("")), "class ExceptionPL", "class ExceptionPL"},
        {ExceptionPL(static_cast<const char*>(nullptr)), "class ExceptionPL", "class ExceptionPL"},
        {ExceptionPL("caf\xC3\xA9"), "caf\xC3\xA9", "caf\xC3\xA9"},
        // Ill-formed ANSI bytes become U+FFFD, as a lenient code-page conversion makes them.
        {ExceptionPL("a\x80z"), "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz"},
        {ExceptionPL(TextRange("a\xC3")), "a\xC3", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.exception.MessageText().View(), c.message);
        EXPECT_EQ(std::string(c.exception.what()), c.what);
    }
}

TEST(ExceptionPL, CopyKeepsMessage) {
    const ExceptionPL original(TextRange("first"));
    EXPECT_STREQ(original.what(), "first");
    ExceptionPL copy(original);
    EXPECT_STREQ(copy.what(), "first");
    copy = ExceptionPL(TextRange("second"));
    EXPECT_STREQ(copy.what(), "second") << "assignment must not keep the old what text";
}

} // namespace
