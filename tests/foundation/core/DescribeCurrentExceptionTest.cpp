#include "foundation/core/DescribeCurrentException.h"

#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"
#include "foundation/core/WindowsError.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>

namespace Windows {
class WrongRegistryType : public DebuggableException {};
} // namespace Windows

namespace {

const std::string outOfMemory = "The process is running out of memory, it may become unstable or "
                                "unusable, and the data it is processing may not be reliable.";

std::string Describe(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        return std::string(DescribeCurrentException().View());
    }
    return "nothing thrown";
}

TEST(DescribeCurrentException, Cases) {
    struct Case {
        std::function<void()> thrower;
        std::string text;
    } cases[] = {
        {[] {
             AutoUString<UTF8> s;
             s.SetEnd(s.Begin() + 65);
         },
         "SetEnd out of range"},
        {[] { throw 7; }, "No diagnostic message available"},
        {[] { throw "text"; }, "No diagnostic message available"},
        {[] { throw Windows::WrongRegistryType(); }, "class Windows::WrongRegistryType"},
        {[] { throw Windows::Error(5); }, "Windows Error 0x5: Access is denied."},
        {[] { throw ExceptionPL(TextRange("caf\xC3\xA9")); }, "caf\xC3\xA9"},
        {[] { throw std::bad_alloc(); }, outOfMemory},
        {[] { throw std::bad_array_new_length(); }, outOfMemory},
        {[] { throw std::logic_error(""); }, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.thrower), c.text);
}

} // namespace
