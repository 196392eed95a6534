#include "foundation/core/Transcoding.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/time/TimeParser.h"
#include "platform/TextObfuscator.h"
#include "platform/WindowsSettingStore.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using namespace testing_support;
using win32::HKEY_LOCAL_MACHINE;
using WindowsPlatform::NoEffectiveDate;
using WindowsPlatform::WindowsSettingStore;

constexpr std::int64_t second = 1'000'000;
constexpr std::int64_t someDate = 1'765'000'000 * second;

std::string Text(TextRange text) {
    return std::string(text.View());
}

std::u16string Wide(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

class SettingStoreTest : public ::testing::Test {
protected:
    ~SettingStoreTest() override { win32::ClearInjectedFailures(); }

    static std::u16string SettingKey(std::string_view section, std::string_view name) {
        return u"Software\\Test\\Settings\\" + Wide(section) + u"\\" + Wide(name);
    }
    void Put(std::string_view section, std::string_view name, std::u16string_view valueName,
             std::u16string_view text) {
        WriteRawValue(HKEY_LOCAL_MACHINE, SettingKey(section, name), valueName, win32::REG_SZ,
                      Utf16Data(text));
    }
    std::optional<std::u16string> Get(std::string_view section, std::string_view name,
                                      std::u16string_view valueName) {
        auto raw = ReadRawValue(HKEY_LOCAL_MACHINE, SettingKey(section, name), valueName);
        if (!raw)
            return std::nullopt;
        std::u16string text;
        for (std::size_t i = 0; i + 1 < raw->data.size(); i += 2)
            text += static_cast<char16_t>(raw->data[i] | (raw->data[i + 1] << 8));
        return text.substr(0, text.find(u'\0'));
    }
    std::vector<std::string> Walk(std::string_view section) {
        std::vector<std::string> names;
        for (auto it = store_.NewSectionIterator(section); !it->AtEnd(); it->Next())
            names.push_back(Text(it->Name()));
        return names;
    }

    TemporarySystemRoot root_;
    WindowsSettingStore store_{HKEY_LOCAL_MACHINE, "Software\\Test\\Settings"};
};

TEST_F(SettingStoreTest, WalkSeesEverySettingWithItsState) {
    Put("Client", "A", u"value", u"1");
    Put("Client", "B", u"effective date", u"Fri, 11 Dec 2026 14:05:09 +0100");
    WriteRawValue(HKEY_LOCAL_MACHINE, SettingKey("Client", "C"), u"other", win32::REG_DWORD,
                  {0, 0, 0, 0});
    struct Expected {
        std::string value;
        bool exists;
        bool deleted;
        std::int64_t date;
    };
    std::map<std::string, Expected> expected = {
        {"A", {"1", true, false, NoEffectiveDate}},
        {"B",
         {"", true, true, ParseCalendarTime("Fri, 11 Dec 2026 14:05:09 +0100").ToMicroseconds()}},
        {"C", {"", false, false, NoEffectiveDate}},
    };
    std::vector<std::string> seen;
    for (auto it = store_.NewSectionIterator("Client"); !it->AtEnd(); it->Next()) {
        std::string name = Text(it->Name());
        seen.push_back(name);
        const Expected& e = expected.at(name);
        EXPECT_EQ(Text(it->Value()), e.value) << name;
        EXPECT_EQ(it->Exists(), e.exists) << name;
        EXPECT_EQ(it->IsDeleted(), e.deleted) << name;
        EXPECT_EQ(it->EffectiveDate(), e.date) << name;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(Walk("Missing").empty());

    auto single = store_.NewSettingIterator("client", "a");
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->AtEnd());
    EXPECT_EQ(Text(single->Value()), "1");
    single->Next();
    EXPECT_TRUE(single->AtEnd());
    EXPECT_TRUE(store_.NewSettingIterator("Client", "Missing")->AtEnd());
    EXPECT_TRUE(store_.NewSettingIterator("Client", "C")->AtEnd());
    EXPECT_FALSE(store_.NewSettingIterator("Client", ""));
    EXPECT_FALSE(store_.NewSettingIterator("", "A"));
}

TEST_F(SettingStoreTest, DatedWritesRefuseOnlyEarlierDates) {
    bool refused = false;
    ASSERT_TRUE(store_.SetValue("Client", "S", "first", someDate, refused));
    EXPECT_FALSE(refused);
    std::u16string storedDate = *Get("Client", "S", u"effective date");
    EXPECT_EQ(ParseCalendarTime(U8FromU16(storedDate)).ToMicroseconds(), someDate);

    struct Case {
        std::int64_t date;
        const char* value;
        bool written;
    } cases[] = {
        {someDate - second, "earlier", false},
        {someDate, "equal", true},
        {someDate + 60 * second, "later", true},
        {someDate, "back to the first date", false},
    };
    for (const auto& c : cases) {
        std::u16string before = *Get("Client", "S", u"value");
        refused = !c.written;
        EXPECT_EQ(store_.SetValue("Client", "S", c.value, c.date, refused), c.written) << c.value;
        EXPECT_EQ(refused, !c.written) << c.value;
        EXPECT_EQ(*Get("Client", "S", u"value"), c.written ? Wide(c.value) : before) << c.value;
    }
    auto it = store_.NewSettingIterator("Client", "S");
    EXPECT_EQ(Text(it->Value()), "later");
    EXPECT_EQ(it->EffectiveDate(), someDate + 60 * second);

    // A date that is not a calendar-time text, or names an instant before year 0, is no date:
    // any dated write goes through.
    for (const char16_t* date : {u"yesterday-ish", u"Sat, 01 Jan 0000 00:30:00 +0100"}) {
        Put("Client", "Garbled", u"effective date", date);
        Put("Client", "Garbled", u"value", u"old");
        EXPECT_EQ(store_.NewSettingIterator("Client", "Garbled")->EffectiveDate(), NoEffectiveDate);
        EXPECT_TRUE(store_.SetValue("Client", "Garbled", "new", 0, refused));
        EXPECT_FALSE(refused);
        EXPECT_EQ(*Get("Client", "Garbled", u"value"), u"new");
    }
}

TEST_F(SettingStoreTest, DatedDeletionsLeaveTheirDate) {
    bool refused = false;
    ASSERT_TRUE(store_.SetValue("Client", "D", "v", someDate, refused));
    EXPECT_TRUE(store_.DeleteValue("Client", "D", someDate - second, refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(*Get("Client", "D", u"value"), u"v");

    EXPECT_TRUE(store_.DeleteValue("Client", "D", someDate + second, refused));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(Get("Client", "D", u"value"));
    auto it = store_.NewSettingIterator("Client", "D");
    EXPECT_TRUE(it->Exists());
    EXPECT_TRUE(it->IsDeleted());
    EXPECT_EQ(it->EffectiveDate(), someDate + second);
    // A deletion of a setting that never existed records its date too.
    EXPECT_TRUE(store_.DeleteValue("Client", "Never", someDate, refused));
    EXPECT_TRUE(store_.NewSettingIterator("Client", "Never")->IsDeleted());
    // Set again after the deletion.
    EXPECT_TRUE(store_.SetValue("Client", "D", "back", someDate + 2 * second, refused));
    EXPECT_FALSE(store_.NewSettingIterator("Client", "D")->IsDeleted());
}

TEST_F(SettingStoreTest, FailedValueWriteWritesNoDate) {
    bool refused = false;
    win32::FailNextCall("RegSetValueExW", win32::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(store_.SetValue("Client", "F", "v", someDate, refused));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(Get("Client", "F", u"effective date"));
    EXPECT_FALSE(Get("Client", "F", u"value"));
}

// A date without a calendar-time text (a year below 0) fails before anything is written.
TEST_F(SettingStoreTest, DateWithoutATextChangesNothing) {
    bool refused = false;
    ASSERT_TRUE(store_.SetValueOnly("Client", "Y", "kept"));
    constexpr std::int64_t beforeYearZero = -70'000'000'000 * second;
    EXPECT_THROW(store_.SetValue("Client", "Y", "new", beforeYearZero, refused), DataOverflow);
    EXPECT_THROW(store_.DeleteValue("Client", "Y", beforeYearZero, refused), DataOverflow);
    EXPECT_EQ(*Get("Client", "Y", u"value"), u"kept");
    EXPECT_FALSE(Get("Client", "Y", u"effective date"));
}

TEST_F(SettingStoreTest, PasswordSettingsAreStoredObfuscated) {
    bool refused = false;
    ASSERT_TRUE(store_.SetValue("Client", "EmailServerPassword", "hunter2", someDate, refused));
    std::string storedText = Text(U8FromU16(*Get("Client", "EmailServerPassword", u"value")));
    EXPECT_TRUE(storedText.starts_with("{obf}")) << storedText;
    EXPECT_EQ(Text(textobfuscator::UnobfuscateIfObfuscated(storedText)), "hunter2");
    // Already obfuscated: kept as it is.
    ASSERT_TRUE(store_.SetValue("Client", "EmailServerPassword", storedText, someDate, refused));
    EXPECT_EQ(Text(U8FromU16(*Get("Client", "EmailServerPassword", u"value"))), storedText);
    // Other names, and writes of the value alone, stay plain.
    ASSERT_TRUE(store_.SetValue("Client", "emailserverpassword", "plain", someDate, refused));
    EXPECT_EQ(*Get("Client", "emailserverpassword", u"value"), u"plain");
    ASSERT_TRUE(store_.SetValueOnly("Client", "_ZELClient_Comm_ProxyPass", "raw"));
    EXPECT_EQ(*Get("Client", "_ZELClient_Comm_ProxyPass", u"value"), u"raw");
    EXPECT_FALSE(Get("Client", "_ZELClient_Comm_ProxyPass", u"effective date"));
    ASSERT_TRUE(store_.SetEffectiveDate("Client", "_ZELClient_Comm_ProxyPass", someDate));
    EXPECT_EQ(store_.NewSettingIterator("Client", "_ZELClient_Comm_ProxyPass")->EffectiveDate(),
              someDate);
}

TEST_F(SettingStoreTest, DeletionsDuringAWalkMissNothing) {
    for (const char* name : {"a1", "b1", "a2", "b2", "a3"})
        Put("Client", name, u"value", u"x");
    EXPECT_TRUE(store_.DeleteSettingsWithPrefix("Client", "a"));
    EXPECT_EQ(Walk("Client"), (std::vector<std::string>{"b1", "b2"}));

    for (const char* name : {"1", "2", "3", "4", "5"})
        Put("Other", name, u"value", u"x");
    EXPECT_TRUE(store_.DeleteSectionSettings("Other"));
    EXPECT_TRUE(Walk("Other").empty());
    EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, u"Software\\Test\\Settings\\Other"));

    // An iterator that removes every setting it stands on still visits each one.
    for (const char* name : {"p", "q", "r"})
        Put("Walk", name, u"value", u"x");
    std::vector<std::string> visited;
    for (auto it = store_.NewSectionIterator("Walk"); !it->AtEnd(); it->Next()) {
        visited.push_back(Text(it->Name()));
        EXPECT_TRUE(it->DeleteSetting());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"p", "q", "r"}));

    EXPECT_TRUE(store_.DeleteSettingsWithPrefix("Client", ""));
    EXPECT_TRUE(Walk("Client").empty());
    EXPECT_TRUE(store_.DeleteSetting("Client", "never there"));
    EXPECT_TRUE(store_.DeleteSetting("No such section", "x"));
    EXPECT_FALSE(store_.DeleteSetting("Client", ""));
}

TEST_F(SettingStoreTest, BulkRemovalsOverEverySection) {
    bool refused = false;
    for (const char* section : {"One", "Two"}) {
        ASSERT_TRUE(store_.SetValue(section, "x", "1", someDate, refused));
        ASSERT_TRUE(store_.SetValue(section, "y", "2", someDate, refused));
    }
    EXPECT_TRUE(store_.DeleteAllEffectiveDates());
    EXPECT_FALSE(Get("One", "x", u"effective date"));
    EXPECT_FALSE(Get("Two", "y", u"effective date"));
    EXPECT_EQ(*Get("Two", "y", u"value"), u"2");
    EXPECT_TRUE(store_.SetValue("One", "x", "earlier is fine now", 0, refused));

    win32::FailNextCall("RegDeleteKeyW", win32::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(store_.DeleteAllSettings());
    EXPECT_EQ(Walk("One").size() + Walk("Two").size(), 1u) << "the walk went on after a failure";
    EXPECT_TRUE(store_.DeleteAllSettings());
    EXPECT_TRUE(Walk("One").empty() && Walk("Two").empty());

    EXPECT_TRUE(store_.FlushStore());
    EXPECT_TRUE(store_.FlushSection("One"));
    EXPECT_FALSE(store_.FlushSection("Absent"));
    EXPECT_FALSE(store_.FlushSetting("One", "Absent"));
}

TEST(ClientSettingStore, LivesUnderTheAgentKey) {
    TemporarySystemRoot root;
    bool refused = false;
    ASSERT_TRUE(
        GetClientSettingStore().SetValue("Client", "_Nerio_App_Port", "8080", someDate, refused));
    auto stored = ReadRawValue(
        HKEY_LOCAL_MACHINE,
        u"Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\Client\\_Nerio_App_Port",
        u"value");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, Utf16Data(u"8080"));
    auto it = OpenSectionIterator(GetClientSettingStore(), "Client");
    ASSERT_FALSE(it->AtEnd());
    EXPECT_EQ(Text(it->Name()), "_Nerio_App_Port");
    EXPECT_EQ(Text(it->Value()), "8080");
}

} // namespace
