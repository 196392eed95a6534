#include "foundation/core/Transcoding.h"
#include "foundation/core/WindowsError.h"
#include "platform/ConfigurationKey.h"
#include "platform/ConfigurationNumber.h"
#include "platform/ConfigurationString.h"
#include "platform/EnvironmentVariable.h"
#include "platform/RegistryAccess.h"
#include "platform/WindowsSetting.h"
#include "support/RecordedLog.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using win32::HKEY_CURRENT_USER;
using win32::HKEY_LOCAL_MACHINE;

constexpr std::u16string_view clientSettings =
    u"Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\Client\\";

std::string Text(TextRange text) {
    return std::string(text.View());
}

class Configuration : public ::testing::Test {
protected:
    ~Configuration() override { win32::ClearInjectedFailures(); }
    TemporarySystemRoot root_;
};

TEST_F(Configuration, ScopesNameTheirKeys) {
    struct Case {
        std::int32_t scope;
        const char* module;
        win32::HKEY root;
        const char* key;
        const char* value;
    } cases[] = {
        {0, "Logging", HKEY_CURRENT_USER, "Software\\Tavrin\\Nerio\\Logging", "LogPath"},
        {0, "", HKEY_CURRENT_USER, "Software\\Tavrin\\Nerio", "LogPath"},
        {1, "Logging", HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Tavrin\\Nerio\\Logging",
         "LogPath"},
        {1, "", HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Tavrin\\Nerio", "LogPath"},
        {2, "Logging", HKEY_LOCAL_MACHINE,
         "Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\Client\\_Nerio_Logging_"
         "LogPath",
         "value"},
        {2, "", HKEY_LOCAL_MACHINE,
         "Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\Client\\_Nerio__LogPath",
         "value"},
        {3, "Logging", HKEY_LOCAL_MACHINE,
         "Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\Client\\__Nerio_Logging_"
         "LogPath",
         "value"},
    };
    for (const auto& c : cases) {
        ConfigurationKey key;
        ASSERT_TRUE(BuildConfigurationKey(c.scope, "Nerio", c.module, "LogPath", key)) << c.scope;
        EXPECT_EQ(key.root, c.root) << c.scope;
        EXPECT_EQ(Text(key.keyPath), c.key) << c.scope;
        EXPECT_EQ(Text(key.valueName), c.value) << c.scope;
    }
    ConfigurationKey key;
    EXPECT_FALSE(BuildConfigurationKey(4, "Nerio", "Logging", "LogPath", key));
    EXPECT_FALSE(BuildConfigurationKey(-1, "Nerio", "Logging", "LogPath", key));
}

TEST_F(Configuration, TextSettingsTakeOnlyStringValues) {
    struct Case {
        const char* variable;
        std::uint32_t type;
        Bytes data;
        const char* expected;
    } cases[] = {
        {"Text", win32::REG_SZ, Utf16Data(u"C:\\logs"), "C:\\logs"},
        {"Empty", win32::REG_SZ, Utf16Data(u""), ""},
        {"SizeZero", win32::REG_SZ, {}, ""},
        {"Unterminated", win32::REG_SZ, Utf16Data(u"abc", false), "abc"},
        {"StopsAtNul", win32::REG_SZ, Utf16Data(std::u16string_view(u"ab\0cd", 5)), "ab"},
        {"Expandable", win32::REG_EXPAND_SZ, Utf16Data(u"%TEMP%"), "default"},
        {"Number", win32::REG_DWORD, {1, 0, 0, 0}, "default"},
    };
    for (const auto& c : cases) {
        std::u16string key = std::u16string(clientSettings) + u"_Nerio_Mod_";
        for (const char* p = c.variable; *p; ++p)
            key += static_cast<char16_t>(*p);
        WriteRawValue(HKEY_LOCAL_MACHINE, key, u"value", c.type, c.data);
        ConfigurationString setting(2, "Nerio", "Mod", c.variable, "default");
        EXPECT_EQ(Text(setting.Value()), c.expected) << c.variable;
    }
    // A missing key and a key without "value" both keep the default.
    WriteRawValue(HKEY_LOCAL_MACHINE, std::u16string(clientSettings) + u"_Nerio_Mod_Other",
                  u"something", win32::REG_SZ, Utf16Data(u"x"));
    EXPECT_EQ(Text(ConfigurationString(2, "Nerio", "Mod", "Other", "default").Value()), "default");
    EXPECT_EQ(Text(ConfigurationString(2, "Nerio", "Mod", "Missing", "default").Value()),
              "default");
    EXPECT_EQ(Text(ConfigurationString(4, "Nerio", "Mod", "Text", "default").Value()), "default");
}

// A value that is no valid UTF-16 (an unpaired surrogate, as a faulty agent may store) is taken as
// absent wherever a setting is read: the default applies, and one line names the setting until
// it reads well again.
TEST_F(Configuration, ATextThatIsNoValidUtf16IsAbsentAndNamed) {
    RecordedLog log;
    const std::u16string unpaired = std::u16string(1, char16_t(0xD800)) + u"1";
    const std::u16string key = std::u16string(clientSettings) + u"_Nerio_Mod_Broken";
    const std::string keyText =
        "Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\Client\\_Nerio_Mod_Broken";
    const std::string line = "critical: The setting " + keyText +
                             "\\value is not valid UTF-16 text and is taken as absent";
    struct Case {
        const char* label;
        std::u16string stored;
    } cases[] = {
        {"unpaired high surrogate", unpaired},
        {"unpaired low surrogate", u"a" + std::u16string(1, char16_t(0xDC00))},
        {"high surrogate at the end", u"12" + std::u16string(1, char16_t(0xDBFF))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteRawValue(HKEY_LOCAL_MACHINE, key, u"value", win32::REG_SZ, Utf16Data(c.stored));
        EXPECT_EQ(Text(ConfigurationString(2, "Nerio", "Mod", "Broken", "default").Value()),
                  "default");
        EXPECT_EQ(ConfigurationNumber(2, "Nerio", "Mod", "Broken", 60).Value(), 60u);
        WindowsPlatform::WindowsSetting stored(HKEY_LOCAL_MACHINE, keyText, "Broken");
        EXPECT_FALSE(stored.HasValue());
        EXPECT_EQ(Text(stored.Value()), "");
        // Read three times, named once; named again only after it read well in between.
        EXPECT_EQ(log.NewLines(), RecordingLogWriter::Batch{line});
        WriteRawValue(HKEY_LOCAL_MACHINE, key, u"value", win32::REG_SZ, Utf16Data(u"7"));
        EXPECT_EQ(ConfigurationNumber(2, "Nerio", "Mod", "Broken", 60).Value(), 7u);
        EXPECT_EQ(log.NewLines(), RecordingLogWriter::Batch{});
    }
}

TEST_F(Configuration, NumberSettingsByScope) {
    struct Case {
        std::int32_t scope;
        std::uint32_t type;
        Bytes data;
        std::uint32_t expected;
    } cases[] = {
        {2, win32::REG_SZ, Utf16Data(u"1"), 1},
        {2, win32::REG_SZ, Utf16Data(u"4294967295"), 4294967295u},
        {2, win32::REG_SZ, Utf16Data(u"4294967296"), 77},
        {2, win32::REG_SZ, Utf16Data(u" 1"), 77},
        {2, win32::REG_SZ, Utf16Data(u"+1"), 77},
        {2, win32::REG_SZ, Utf16Data(u"-1"), 77},
        {2, win32::REG_SZ, Utf16Data(u""), 77},
        {2, win32::REG_DWORD, {1, 0, 0, 0}, 77},
        {3, win32::REG_SZ, Utf16Data(u"60"), 60},
        {0, win32::REG_DWORD, {0x2A, 0, 0, 0}, 42},
        {1, win32::REG_DWORD, {0, 0, 0, 0x80}, 0x80000000u},
        {1, win32::REG_SZ, Utf16Data(u"5"), 77},
        {1, win32::REG_DWORD, {1, 0}, 77},
    };
    for (const auto& c : cases) {
        ConfigurationKey key;
        ASSERT_TRUE(BuildConfigurationKey(c.scope, "NerioService", "Logging", "Verbose", key));
        RegDeleteTreeW(key.root, u"Software");
        auto path = U16FromU8(key.keyPath);
        auto name = U16FromU8(key.valueName);
        WriteRawValue(key.root, path.View(), name.View(), c.type, c.data);
        EXPECT_EQ(ConfigurationNumber(c.scope, "NerioService", "Logging", "Verbose", 77).Value(),
                  c.expected)
            << "scope " << c.scope << ", " << c.data.size() << " bytes";
    }
}

TEST_F(Configuration, WriteStoresATerminatedStringOrThrows) {
    ConfigurationString setting(2, "Nerio", "Logging", "LogPath", "default");
    setting.Write("D:\\logs");
    EXPECT_EQ(Text(setting.Value()), "D:\\logs");
    auto stored = ReadRawValue(
        HKEY_LOCAL_MACHINE, std::u16string(clientSettings) + u"_Nerio_Logging_LogPath", u"value");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (RawValue{win32::REG_SZ, Utf16Data(u"D:\\logs")}));
    EXPECT_EQ(Text(ConfigurationString(2, "Nerio", "Logging", "LogPath", "x").Value()), "D:\\logs");

    ConfigurationString vendor(1, "Nerio", "", "Folder", "");
    vendor.Write("x");
    EXPECT_TRUE(
        ReadRawValue(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Tavrin\\Nerio", u"Folder"));

    win32::FailNextCall("RegSetValueExW", win32::ERROR_ACCESS_DENIED);
    EXPECT_THROW(setting.Write("other"), ConfigurationStringWriteError);
    EXPECT_EQ(Text(setting.Value()), "D:\\logs");
    ConfigurationString invalid(4, "Nerio", "Logging", "LogPath", "kept");
    EXPECT_THROW(invalid.Write("x"), ConfigurationStringWriteError);
    EXPECT_EQ(Text(invalid.Value()), "kept");
}

TEST_F(Configuration, StringValueReaderReportsEachFault) {
    const char* key = "SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions";
    std::u16string_view wideKey = u"Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions";
    WriteRawValue(HKEY_LOCAL_MACHINE, wideKey, u"StoragePath", win32::REG_SZ,
                  Utf16Data(u"/var/storage"));
    EXPECT_EQ(Text(ReadRegistryStringValue(HKEY_LOCAL_MACHINE, key, "storagepath")),
              "/var/storage");

    WriteRawValue(HKEY_LOCAL_MACHINE, wideKey, u"TerminatorOnly", win32::REG_SZ, Utf16Data(u""));
    EXPECT_EQ(Text(ReadRegistryStringValue(HKEY_LOCAL_MACHINE, key, "TerminatorOnly")), "");
    for (std::uint32_t type : {win32::REG_SZ, win32::REG_EXPAND_SZ, win32::REG_BINARY}) {
        WriteRawValue(HKEY_LOCAL_MACHINE, wideKey, u"Empty", type, {});
        EXPECT_THROW(ReadRegistryStringValue(HKEY_LOCAL_MACHINE, key, "Empty"),
                     Windows::RegistryValueIsEmpty);
    }
    WriteRawValue(HKEY_LOCAL_MACHINE, wideKey, u"Expand", win32::REG_EXPAND_SZ, Utf16Data(u"x"));
    EXPECT_THROW(ReadRegistryStringValue(HKEY_LOCAL_MACHINE, key, "Expand"),
                 Windows::WrongRegistryType);

    struct Missing {
        const char* key;
        const char* name;
    } missing[] = {{key, "Absent"}, {"Software\\Absent", "StoragePath"}};
    for (const auto& m : missing) {
        try {
            ReadRegistryStringValue(HKEY_LOCAL_MACHINE, m.key, m.name);
            ADD_FAILURE() << m.key;
        } catch (const Windows::Error& error) {
            EXPECT_EQ(error.Code(), win32::ERROR_FILE_NOT_FOUND) << m.key;
        }
    }
}

// Every fault names the value it concerns after its own text, the class and code unchanged.
TEST_F(Configuration, StringValueReaderFaultsNameTheValue) {
    const char* key = "SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions";
    std::u16string_view wideKey = u"Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions";
    WriteRawValue(HKEY_LOCAL_MACHINE, wideKey, u"Empty", win32::REG_SZ, {});
    WriteRawValue(HKEY_LOCAL_MACHINE, wideKey, u"Expand", win32::REG_EXPAND_SZ, Utf16Data(u"x"));
    const struct Case {
        win32::HKEY root;
        const char* key;
        const char* name;
        std::string text;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, key, "Absent",
         "Windows Error 0x2: The system cannot find the file specified. (the registry value "
         "\"Absent\" of \"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\"
         "GlobalOptions\")"},
        {HKEY_CURRENT_USER, "Software\\Absent", "StoragePath",
         "Windows Error 0x2: The system cannot find the file specified. (the registry value "
         "\"StoragePath\" of \"HKEY_CURRENT_USER\\Software\\Absent\")"},
        {HKEY_LOCAL_MACHINE, key, "Empty",
         "class Windows::RegistryValueIsEmpty (the registry value \"Empty\" of "
         "\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions\")"},
        {HKEY_LOCAL_MACHINE, key, "Expand",
         "class Windows::WrongRegistryType (the registry value \"Expand\" of "
         "\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadRegistryStringValue(c.root, c.key, c.name);
            ADD_FAILURE() << "no failure";
        } catch (const DebuggableException& error) {
            EXPECT_EQ(error.MessageText().View(), c.text);
            EXPECT_STREQ(error.what(), c.text.c_str());
        }
    }
    // Made without a value, the classes keep their own text alone.
    EXPECT_STREQ(Windows::RegistryValueIsEmpty().what(), "class Windows::RegistryValueIsEmpty");
    EXPECT_STREQ(Windows::RegistryError(2, "").what(),
                 "Windows Error 0x2: The system cannot find the file specified.");
}

TEST_F(Configuration, KeyHelpersAndSubKeyEnumeration) {
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\A", win32::KEY_READ));
    EXPECT_TRUE(EnsureRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A\\B"));
    EXPECT_TRUE(EnsureRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\a\\b"));
    EXPECT_TRUE(EnsureRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A\\c"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "software\\a", win32::KEY_READ));

    RegistryKey parent = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A", win32::KEY_READ);
    RegistrySubKeyInfo info;
    std::vector<std::u16string> names;
    for (std::uint32_t index = 0; EnumerateRegistrySubKey(parent.Get(), index, info); ++index)
        names.emplace_back(info.name.View());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"c"}));
    EXPECT_EQ(TryEnumerateRegistrySubKey(parent.Get(), 2, info), win32::ERROR_NO_MORE_ITEMS);
    win32::FailNextCall("RegEnumKeyExW", win32::ERROR_ACCESS_DENIED);
    EXPECT_THROW(EnumerateRegistrySubKey(parent.Get(), 0, info), Windows::Error);
    EXPECT_THROW(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Z", win32::KEY_READ),
                 Windows::Error);

    AutoUString<UTF16> text(u"unchanged");
    WriteRawValue(HKEY_LOCAL_MACHINE, u"Software\\A", u"n", win32::REG_DWORD, {1, 0, 0, 0});
    EXPECT_EQ(ReadRegistryString(parent.Get(), "n", text), win32::ERROR_SUCCESS);
    EXPECT_EQ(text.View(), u"unchanged");
    WriteRawValue(HKEY_LOCAL_MACHINE, u"Software\\A", u"s", win32::REG_SZ, Utf16Data(u"yes"));
    EXPECT_EQ(ReadRegistryString(parent.Get(), "s", text), win32::ERROR_SUCCESS);
    EXPECT_EQ(text.View(), u"yes");
    EXPECT_EQ(ReadRegistryString(parent.Get(), "none", text), win32::ERROR_FILE_NOT_FOUND);
}

TEST(EnvironmentVariable, EmptyUnsetAndText) {
    ::setenv("ZEL_TEST_EMPTY", "", 1);
    ::setenv("ZEL_TEST_TEXT", "Grüße", 1);
    ::unsetenv("ZEL_TEST_UNSET");
    EXPECT_EQ(Text(GetEnvironmentVariableUTF8("ZEL_TEST_EMPTY")), "");
    EXPECT_EQ(Text(GetEnvironmentVariableUTF8("ZEL_TEST_TEXT")), "Grüße");
    try {
        GetEnvironmentVariableUTF8("ZEL_TEST_UNSET");
        ADD_FAILURE() << "an unset variable was read";
    } catch (const Windows::Error& error) {
        EXPECT_EQ(error.Code(), win32::ERROR_ENVVAR_NOT_FOUND);
    }
    ::unsetenv("ZEL_TEST_EMPTY");
    ::unsetenv("ZEL_TEST_TEXT");
}

} // namespace
