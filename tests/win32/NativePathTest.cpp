#include "win32/NativePath.h"

#include "support/MessageNames.h"
#include "support/TemporaryDirectory.h"
#include "win32/FileApi.h"
#include "win32/FindFile.h"
#include "win32/Security.h"
#include "win32/Wtf8.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unicode/uchar.h>

namespace {

namespace fs = std::filesystem;
using namespace win32;

TEST(NativePath, EveryBackslashSeparates) {
    struct Case {
        const char* path;
        const char* native;
    } cases[] = {
        {"\\var\\lib/zel\\x", "/var/lib/zel/x"},
        {"/opt/tavrin/zel-nerio", "/opt/tavrin/zel-nerio"},
        {"relative\\name.txt", "relative/name.txt"},
        {"\\\\server\\share", "//server/share"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativePath(c.path), c.native) << c.path;
    EXPECT_TRUE(IsSpellableName("a:b?c*"));
    EXPECT_FALSE(IsSpellableName("..\\x"));
}

// Every name is written into a message in one form that reads back to exactly that name, on one
// line: what a reader could not tell back, or what would end the line or separate, as "%XX".
TEST(NativePath, ANameIsWrittenIntoAMessageInAFormThatReadsBackToIt) {
    struct Case {
        std::string name;
        std::string written;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"plain 100%.txt", "plain 100%25.txt"},
        {"sessions\\abc", "sessions%5Cabc"},
        {"..\\..\\x", "..%5C..%5Cx"},
        {"50%\\x", "50%25%5Cx"},
        {"\\", "%5C"},
        {"m%5Cx", "m%255Cx"}, // not the same line as "m\\x"
        {"x\n2024-01-01 [Nerio] Finished", "x%0A2024-01-01 [Nerio] Finished"},
        {std::string("a\0b\x1B[31m\t\r\x7F", 11), "a%00b%1B[31m%09%0D%7F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xFF\xFE", "%FF%FE"},
        {"\x80\xBF", "%80%BF"}, // continuation bytes without a lead
        {"\xE2\x82", "%E2%82"}, // a character cut short
        {"\xE2\x82x", "%E2%82x"},
        {"\xC0\xAF", "%C0%AF"},                                           // an overlong '/'
        {"\xED\xA0\x80", "%ED%A0%80"},                                    // a surrogate
        {"\xF4\x90\x80\x80", "%F4%90%80%80"},                             // beyond U+10FFFF
        {"\xF0\x8F\xBF\xBF", "%F0%8F%BF%BF"},                             // an overlong U+FFFF
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"}, // the last of each
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameForMessage(c.name), c.written) << c.written;
    EXPECT_EQ(PathForMessage("\\opt/100%\\a\nb\\\xFF"), "\\opt/100%25\\a%0Ab\\%FF");
    EXPECT_EQ(PathForMessage("\\opt/\"q\"\\a\xE2\x80\xA8"
                             "b/\xE2\x80\xAE"),
              "\\opt/%22q%22\\a%E2%80%A8b/%E2%80%AE");
}

// Beyond ASCII too, what ends a line for a reader that knows Unicode (U+0085, U+2028, U+2029),
// the C1 controls (U+009B is a terminal's CSI) and the bidirectional controls, which show the rest
// of a line in another order, are written as the escapes of all their bytes, and so is the '"'
// that would end a quoted location; the characters beside each range stand as they are.
TEST(NativePath, WhatChangesALineOrEndsAQuotedLocationIsWrittenEscaped) {
    struct Case {
        char32_t point;
        const char* written; // nullptr: as it is
    } cases[] = {
        {0x21, nullptr},       {0x22, "%22"},         {0x23, nullptr},       {0x24, nullptr},
        {0x26, nullptr},       {0x7E, nullptr},       {0x7F, "%7F"},         {0x80, "%C2%80"},
        {0x85, "%C2%85"},      {0x9B, "%C2%9B"},      {0x9F, "%C2%9F"},      {0xA1, nullptr},
        {0xE9, nullptr},       {0x061B, nullptr},     {0x061C, "%D8%9C"},    {0x061D, nullptr},
        {0x200D, "%E2%80%8D"}, {0x200E, "%E2%80%8E"}, {0x200F, "%E2%80%8F"}, {0x2010, nullptr},
        {0x2027, nullptr},     {0x2028, "%E2%80%A8"}, {0x2029, "%E2%80%A9"}, {0x202A, "%E2%80%AA"},
        {0x202B, "%E2%80%AB"}, {0x202C, "%E2%80%AC"}, {0x202D, "%E2%80%AD"}, {0x202E, "%E2%80%AE"},
        {0x2030, nullptr},     {0x2066, "%E2%81%A6"}, {0x2067, "%E2%81%A7"}, {0x2068, "%E2%81%A8"},
        {0x2069, "%E2%81%A9"}, {0x2070, nullptr},     {0x6F22, nullptr},     {0x1F600, nullptr},
    };
    for (const Case& c : cases) {
        const std::string character = testing_support::Utf8Of(c.point);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.point));
        const std::string written = c.written ? c.written : character;
        EXPECT_EQ(NameForMessage(character), written);
        EXPECT_EQ(NameForMessage("a" + character + "b"), "a" + written + "b");
        EXPECT_EQ(PathForMessage("\\x/" + character), "\\x/" + written);
    }
    EXPECT_EQ(NameForMessage("x\xE2\x80\xA8y\xE2\x80\xAE\"z\" \xC2\x85"),
              "x%E2%80%A8y%E2%80%AE%22z%22 %C2%85");
}

// What shows as nothing is written as the escapes of its bytes, so that names that differ only
// by it do not read alike: the soft hyphen, the zero-width characters, the word joiner and the
// invisible operators, the byte order mark, the tag characters; the characters beside them stand.
TEST(NativePath, WhatShowsAsNothingIsWrittenEscaped) {
    struct Case {
        char32_t point;
        const char* written; // nullptr: as it is
    } cases[] = {
        {0xAC, nullptr},           {0xAD, "%C2%AD"},          {0xAE, nullptr},
        {0x034F, "%CD%8F"},        {0x2010, nullptr},         {0x200B, "%E2%80%8B"},
        {0x200C, "%E2%80%8C"},     {0x200D, "%E2%80%8D"},     {0x205E, nullptr},
        {0x2060, "%E2%81%A0"},     {0x2061, "%E2%81%A1"},     {0x2062, "%E2%81%A2"},
        {0x2063, "%E2%81%A3"},     {0x2064, "%E2%81%A4"},     {0x2065, "%E2%81%A5"},
        {0x206F, "%E2%81%AF"},     {0x3164, "%E3%85%A4"},     {0xFE00, "%EF%B8%80"},
        {0xFE0F, "%EF%B8%8F"},     {0xFE10, nullptr},         {0xFEFE, nullptr},
        {0xFEFF, "%EF%BB%BF"},     {0xFFA0, "%EF%BE%A0"},     {0x1D173, "%F0%9D%85%B3"},
        {0xDFFFF, nullptr},        {0xE0000, "%F3%A0%80%80"}, {0xE0001, "%F3%A0%80%81"},
        {0xE0041, "%F3%A0%81%81"}, {0xE007F, "%F3%A0%81%BF"}, {0xE0FFF, "%F3%A0%BF%BF"},
        {0xE1000, nullptr},        {0xF0000, nullptr},
    };
    for (const Case& c : cases) {
        const std::string character = testing_support::Utf8Of(c.point);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.point));
        const std::string written = c.written ? c.written : character;
        EXPECT_EQ(NameForMessage("cfg" + character + ".json"), "cfg" + written + ".json");
        EXPECT_EQ(PathForMessage("\\etc/" + character), "\\etc/" + written);
    }

    // Names that read alike when written raw: each is written apart from the others and from the
    // plain name, and reads back to itself.
    std::set<std::string> seen{NameForMessage("cfg.json")};
    for (const char32_t invisible : {0xAD, 0x200B, 0x200C, 0x200D, 0x2060, 0x2061, 0x2062, 0x2063,
                                     0x2064, 0xFEFF, 0xE0001, 0xE0020, 0xE0063, 0xE007F}) {
        const std::string name = "cfg" + testing_support::Utf8Of(invisible) + ".json";
        const std::string written = NameForMessage(name);
        EXPECT_TRUE(seen.insert(written).second) << written;
        EXPECT_EQ(testing_support::ReadBack(written), name);
        EXPECT_TRUE(testing_support::IsOneLine(written)) << written;
    }
    EXPECT_EQ(seen.size(), 15u);
}

// A blank other than the space reads as a space, or as nothing: a no-break space, the spaces of
// typesetting (en, em, thin, hair), the ideographic space. Each is written as the escapes of its
// bytes; the space and the characters beside them stand.
TEST(NativePath, WhatReadsAsABlankIsWrittenEscaped) {
    struct Case {
        char32_t point;
        const char* written; // nullptr: as it is
    } cases[] = {
        {0x20, nullptr},       {0xA0, "%C2%A0"},      {0xA1, nullptr},       {0x1680, "%E1%9A%80"},
        {0x1681, nullptr},     {0x1FFF, nullptr},     {0x2000, "%E2%80%80"}, {0x2002, "%E2%80%82"},
        {0x2007, "%E2%80%87"}, {0x2009, "%E2%80%89"}, {0x200A, "%E2%80%8A"}, {0x202F, "%E2%80%AF"},
        {0x205F, "%E2%81%9F"}, {0x3000, "%E3%80%80"}, {0x3001, nullptr},
    };
    for (const Case& c : cases) {
        const std::string character = testing_support::Utf8Of(c.point);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.point));
        const std::string written = c.written ? c.written : character;
        EXPECT_EQ(NameForMessage("my" + character + "file"), "my" + written + "file");
    }
}

// Two spellings of one text (a letter and its combining accent, or the letter that holds it;
// the Angstrom sign and the letter A with ring above) read alike. The spelling that canonical
// composition (NFC) gives stands; in any other, each character beyond ASCII of the part that
// composition would change is written as the escapes of its bytes. A combining mark with nothing
// to compose with stands.
TEST(NativePath, AnotherSpellingOfATextIsWrittenEscaped) {
    struct Case {
        const char* name;
        const char* written;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},                            // U+00E9
        {"cafe\xCC\x81", "cafe%CC%81"},                            // e U+0301
        {"\xC3\x85ngstr\xC3\xB6m", "\xC3\x85ngstr\xC3\xB6m"},      // U+00C5
        {"\xE2\x84\xABngstr\xC3\xB6m", "%E2%84%ABngstr\xC3\xB6m"}, // the Angstrom sign U+212B
        {"A\xCC\x8Angstro\xCC\x88m", "A%CC%8Angstro%CC%88m"},
        {"a;b", "a;b"},
        {"a\xCD\xBE"
         "b",
         "a%CD%BEb"},                     // the Greek question mark U+037E
        {"\xE2\x89\xA0", "\xE2\x89\xA0"}, // U+2260
        {"=\xCC\xB8", "=%CC%B8"},         // '=' U+0338
        // U+1EB9 U+0301 is the composed spelling; U+00E9 U+0323 another, with its marks reordered
        {"\xE1\xBA\xB9\xCC\x81", "\xE1\xBA\xB9\xCC\x81"},
        {"\xC3\xA9\xCC\xA3", "%C3%A9%CC%A3"},
        {"e\xCC\x81\xCC\xA3", "e%CC%81%CC%A3"},
        {"\xEA\xB0\x80", "\xEA\xB0\x80"},                   // the syllable U+AC00
        {"\xE1\x84\x80\xE1\x85\xA1", "%E1%84%80%E1%85%A1"}, // its letters U+1100 U+1161
        {"\xEF\xA4\x80", "%EF%A4%80"},                      // a compatibility ideograph U+F900
        {"x\xCC\x81", "x\xCC\x81"},                         // nothing to compose with
        {"x\xCC\xA3\xCC\x81", "x\xCC\xA3\xCC\x81"},
        {"x\xCC\x81\xCC\xA3", "x%CC%81%CC%A3"}, // its marks out of their order
        // A mark with no letter of the name before it would sit on what the message has there.
        {"\xCC\x81x", "%CC%81x"},
        {"\n\xCC\x81", "%0A%CC%81"},
        {"%\xCC\x81", "%25%CC%81"},
        {"\xE2\x80\x8B\xCC\x81", "%E2%80%8B%CC%81"},
        {"\xC3\xA9\xE2\x84\xAB", "\xC3\xA9%E2%84%AB"}, // a run of its own
        {"\xC3\xBC\xCC\x81", "%C3%BC%CC%81"},          // U+00FC U+0301 is U+01D8
        {"\xC7\x98", "\xC7\x98"},
        {"e\xCC\x81xe\xCC\x81", "e%CC%81xe%CC%81"}, // each run looked at
        {"\xE6\xBC\xA2"
         "e\xCC\x81\xE6\xBC\xA2",
         "\xE6\xBC\xA2"
         "e%CC%81\xE6\xBC\xA2"},
        {"a\xC3\xA9/e\xCC\x81", "a\xC3\xA9/e%CC%81"}, // only the part that composition changes
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameForMessage(c.name), c.written) << c.written;
    EXPECT_EQ(PathForMessage("\\srv/cafe\xCC\x81\\caf\xC3\xA9"), "\\srv/cafe%CC%81\\caf\xC3\xA9");
    EXPECT_EQ(PathForMessage("\\srv/\xCC\x81\\\xCC\x88x"), "\\srv/%CC%81\\%CC%88x");

    // Names that read alike written raw: each is written apart from the others, and reads back.
    std::set<std::string> seen;
    for (const char* name :
         {"\xC3\x85.txt", "\xE2\x84\xAB.txt", "A\xCC\x8A.txt", "\xE1\xBA\xB9\xCC\x81.txt",
          "\xC3\xA9\xCC\xA3.txt", "e\xCC\xA3\xCC\x81.txt", "e\xCC\x81\xCC\xA3.txt",
          "\xE1\xBA\xB9\xCC\x81\xCC\x81.txt"}) {
        const std::string written = NameForMessage(name);
        EXPECT_TRUE(seen.insert(written).second) << written;
        EXPECT_EQ(testing_support::ReadBack(written), name);
        EXPECT_TRUE(testing_support::IsOneLine(written)) << written;
    }
}

// The rule over every character there is: each is written as it is, or as the escapes of all its
// bytes exactly when it changes the line, shows as nothing (ICU's Default_Ignorable_Code_Point),
// reads as a blank other than the space (White_Space), is another spelling of a text (canonical
// composition changes it), is a combining mark, which alone has no letter to sit on, or is one of
// '"', '%' and '\'.
TEST(NativePath, EveryCharacterIsWrittenWholeAsItIsOrEscaped) {
    char32_t showingAsNothing = 0;
    char32_t otherSpellings = 0;
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        if (point >= 0xD800 && point <= 0xDFFF)
            continue;
        const std::string character = testing_support::Utf8Of(point);
        std::string escaped;
        for (const char byte : character) {
            static constexpr char digits[] = "0123456789ABCDEF";
            escaped += '%';
            escaped += digits[static_cast<unsigned char>(byte) >> 4];
            escaped += digits[byte & 0x0F];
        }
        const bool invisible =
            u_hasBinaryProperty(static_cast<UChar32>(point), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
        showingAsNothing += invisible ? 1 : 0;
        const bool blank =
            point != ' ' && u_hasBinaryProperty(static_cast<UChar32>(point), UCHAR_WHITE_SPACE);
        const bool otherSpelling = testing_support::IsAnotherSpelling(point);
        otherSpellings += otherSpelling ? 1 : 0;
        const bool mark = (U_GET_GC_MASK(point) & U_GC_M_MASK) != 0;
        const bool escapes = testing_support::ChangesTheLine(point) || invisible || blank ||
                             otherSpelling || mark || point == '"' || point == '%' || point == '\\';
        ASSERT_EQ(NameForMessage(character), escapes ? escaped : character)
            << "U+" << std::hex << static_cast<std::uint32_t>(point);
    }
    // The property's whole set: the 4,096 of the tag block's plane alone, and more; the
    // compatibility ideographs alone are over a thousand other spellings.
    EXPECT_GT(showingAsNothing, 4096u);
    EXPECT_GT(otherSpellings, 1000u);
}

// WTF-8 that encodes no lone surrogate: UTF-8.
bool IsValidUtf8(const std::string& text) {
    const std::optional<std::u16string> units = Utf16FromWtf8(text);
    if (!units)
        return false;
    for (std::size_t at = 0; at < units->size(); ++at) {
        const char16_t unit = (*units)[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units->size() &&
            (*units)[at + 1] >= 0xDC00 && (*units)[at + 1] <= 0xDFFF)
            ++at;
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            return false;
    }
    return true;
}

// Random names of any bytes: each reads back to itself, so no two give one text, and the text
// holds no control character and is valid UTF-8 (what ICU takes without a replacement).
TEST(NativePath, EveryNameReadsBackToItselfOnOneLine) {
    std::mt19937 random(43);
    const char pieces[][5] = {"%",
                              "\\",
                              "\n",
                              "\x1B",
                              "\x7F",
                              "\xFF",
                              "\x80",
                              "\xC3\xA9",
                              "\xE2\x82\xAC",
                              "\xF0\x9F\x98\x80",
                              "\xED\xA0\x80",
                              "\xC2\x85",
                              "\xE2\x80\xA8",
                              "\xE2\x80\xAE",
                              "\xE2\x81\xA6",
                              "\xE2\x80\x8B",
                              "\xC2\xAD",
                              "\xC2\xA0",
                              "\xCC\x81",
                              "\xE2\x84\xAB",
                              "\xF3\xA0\x80\x81",
                              "\"",
                              "a",
                              "5C"};
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        const int length = static_cast<int>(random() % 12);
        for (int piece = 0; piece < length; ++piece) {
            if (random() % 3 == 0)
                name += static_cast<char>(random() % 256);
            else
                name += pieces[random() % std::size(pieces)];
        }
        const std::string written = NameForMessage(name);
        ASSERT_EQ(testing_support::ReadBack(written), name) << written;
        ASSERT_TRUE(testing_support::IsOneLine(written))
            << written << " hex " << testing::PrintToString(written);
        ASSERT_EQ(written.find_first_of("\\\""), std::string::npos) << written;
        ASSERT_TRUE(IsValidUtf8(written)) << written;
    }
}

// The calls take the system's own paths: whatever separates there reaches the same file here.
TEST(NativePath, FileCallsTakeTheSystemsPaths) {
    testing_support::TemporaryDirectory dir;
    const std::string folder = dir.Path() + "\\sub";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    HANDLE file = CreateFileW((folder + "\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(fs::is_regular_file(dir / "sub/file.txt"));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);

    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + "\\*.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, "file.txt");
    FindClose(search);

    ASSERT_TRUE(CopyFileW((folder + "\\file.txt").c_str(), (folder + "\\copy.txt").c_str(), TRUE));
    ASSERT_TRUE(MoveFileExW((folder + "\\copy.txt").c_str(), (folder + "\\moved.txt").c_str(),
                            MOVEFILE_WRITE_THROUGH));
    EXPECT_TRUE(fs::is_regular_file(dir / "sub/moved.txt"));
    EXPECT_EQ(SetNamedSecurityInfoW((folder + "\\moved.txt").c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr),
              0u);
    struct stat status;
    ASSERT_EQ(::stat((dir / "sub/moved.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0u); // an empty DACL grants nobody anything
    EXPECT_TRUE(SetFileAttributesW((folder + "\\moved.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    std::string temporary;
    EXPECT_NE(GetTempFileNameW(folder.c_str(), "tav", 0, temporary), 0u);
    EXPECT_TRUE(fs::is_regular_file(temporary));
    for (const char* name : {"\\file.txt", "\\moved.txt"})
        EXPECT_TRUE(DeleteFileW((folder + name).c_str())) << name;
    EXPECT_TRUE(DeleteFileW(temporary.c_str()));
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
    EXPECT_FALSE(fs::exists(dir / "sub"));
}

} // namespace
