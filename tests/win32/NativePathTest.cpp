#include "win32/NativePath.h"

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
#include <string>
#include <sys/stat.h>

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

// What "%XX" stands for, read back.
std::string ReadBack(const std::string& written) {
    std::string name;
    for (std::size_t at = 0; at < written.size(); ++at) {
        if (written[at] == '%') {
            name += static_cast<char>(std::stoi(written.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            name += written[at];
        }
    }
    return name;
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
        ASSERT_EQ(ReadBack(written), name) << written;
        for (char byte : written)
            ASSERT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F) << written;
        ASSERT_EQ(written.find('\\'), std::string::npos) << written;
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
