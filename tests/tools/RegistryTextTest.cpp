#include "zelreg/RegistryText.h"

#include <gtest/gtest.h>

namespace {

using zelreg::Value;
using Bytes = std::vector<std::uint8_t>;

Bytes Units(std::u16string_view text) {
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(RegistryText, ValuesReadablyWhenExactElseHex) {
    using namespace std::string_view_literals;
    struct Case {
        Value value;
        std::string line;
    } cases[] = {
        {{u"Name", win32::REG_SZ, Units(u"text\0"sv)}, R"("Name"=sz:"text")"},
        {{u"", win32::REG_SZ, Units(u"C:\\x\0"sv)}, R"(@=sz:"C:\\x")"},
        {{u"q\"", win32::REG_SZ, Units(u"a\"b\n\t\r\x01\0"sv)}, R"("q\""=sz:"a\"b\n\t\r\u0001")"},
        {{u"Été", win32::REG_EXPAND_SZ, Units(u"%TEMP%\0"sv)}, "\"Été\"=expand_sz:\"%TEMP%\""},
        {{u"lone", win32::REG_SZ, Units(u"\xD800\0"sv)}, R"("lone"=sz:"\ud800")"},
        {{u"pair", win32::REG_SZ, Units(u"\xD83D\xDE00\0"sv)}, "\"pair\"=sz:\"\xF0\x9F\x98\x80\""},
        {{u"TerminatorOnly", win32::REG_SZ, {0, 0}}, R"("TerminatorOnly"=sz:"")"},
        {{u"SizeZero", win32::REG_SZ, {}}, R"("SizeZero"=hex(1):)"},
        {{u"Unterminated", win32::REG_SZ, Units(u"a")}, R"("Unterminated"=hex(1):61,00)"},
        {{u"Inner", win32::REG_SZ, Units(u"a\0b\0"sv)},
         R"("Inner"=hex(1):61,00,00,00,62,00,00,00)"},
        {{u"Odd", win32::REG_SZ, {0x61, 0, 0}}, R"("Odd"=hex(1):61,00,00)"},
        {{u"N", win32::REG_DWORD, {0x2A, 0, 0, 0x80}}, R"("N"=dword:8000002a)"},
        {{u"Short", win32::REG_DWORD, {1, 2}}, R"("Short"=hex(4):01,02)"},
        {{u"L", win32::REG_MULTI_SZ, Units(u"a\0bc\0\0"sv)}, R"("L"=multi_sz:"a","bc")"},
        {{u"Empty", win32::REG_MULTI_SZ, {0, 0}}, R"("Empty"=multi_sz:)"},
        {{u"Gap", win32::REG_MULTI_SZ, Units(u"a\0\0b\0\0"sv)},
         R"("Gap"=hex(7):61,00,00,00,00,00,62,00,00,00,00,00)"},
        {{u"B", win32::REG_BINARY, {0, 0xFF}}, R"("B"=hex(3):00,ff)"},
        {{u"Q", 11, {1, 0, 0, 0, 0, 0, 0, 0}}, R"("Q"=hex(11):01,00,00,00,00,00,00,00)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zelreg::FormatValueLine(c.value), c.line);
        Value parsed;
        std::string error;
        ASSERT_TRUE(zelreg::ParseValueLine(c.line, parsed, error)) << c.line << ": " << error;
        EXPECT_EQ(parsed.name, c.value.name) << c.line;
        EXPECT_EQ(parsed.type, c.value.type) << c.line;
        EXPECT_EQ(parsed.data, c.value.data) << c.line;
    }
}

TEST(RegistryText, BadValueLinesAreRefused) {
    for (std::string_view line :
         {R"("a"sz:"x")", R"("a"=text:"x")", R"("a"=sz:"x)", R"("a"=sz:"x" more)",
          R"("a"=dword:12)", R"("a"=hex(1):1,2)", R"("a"=hex(x):00)", R"("a"=sz:"\q")",
          R"("a"=multi_sz:"x","")", "\"a\"=sz:\"\xFF\"", R"(a=sz:"x")"}) {
        Value value;
        std::string error;
        EXPECT_FALSE(zelreg::ParseValueLine(line, value, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(RegistryText, KeyPathsEscapeOnlyWhatIsNotPrintable) {
    std::u16string path = u"Software\\50% off\\\x01\xD800]";
    std::string text = zelreg::FormatKeyPath(path);
    EXPECT_EQ(text, "Software\\50%0025 off\\%0001%d800]");
    std::u16string parsed;
    std::string error;
    ASSERT_TRUE(zelreg::ParseKeyPath(text, parsed, error)) << error;
    EXPECT_EQ(parsed, path);
    EXPECT_FALSE(zelreg::ParseKeyPath("bad%12", parsed, error));
    EXPECT_EQ(zelreg::FormatKeyLine("HKEY_USERS", u""), "[HKEY_USERS]");
}

TEST(RegistryText, RootsByShortAndFullName) {
    win32::HKEY root = nullptr;
    std::string name;
    std::string_view rest;
    ASSERT_TRUE(zelreg::SplitRootKey("HKLM\\Software\\X", root, name, rest));
    EXPECT_EQ(root, win32::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(name, "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(rest, "Software\\X");
    ASSERT_TRUE(zelreg::SplitRootKey("HKEY_CURRENT_USER", root, name, rest));
    EXPECT_EQ(root, win32::HKEY_CURRENT_USER);
    EXPECT_EQ(rest, "");
    EXPECT_FALSE(zelreg::SplitRootKey("HKXX\\a", root, name, rest));
}

} // namespace
