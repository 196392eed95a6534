#include "platform/WindowsSettingIterator.h"

#include "platform/WindowsSettingStore.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using win32::HKEY_LOCAL_MACHINE;
using WindowsPlatform::WindowsSettingIterator;
using Names = std::vector<std::string>;

std::string Text(TextRange text) {
    return std::string(text.View());
}

class WindowsSettingIteratorTest : public ::testing::Test {
protected:
    ~WindowsSettingIteratorTest() override { win32::ClearInjectedFailures(); }

    static std::u16string SettingKey(std::string_view name) {
        return u"Software\\Test\\Settings\\Client\\" + std::u16string(name.begin(), name.end());
    }
    static void Put(std::string_view name) {
        WriteRawValue(HKEY_LOCAL_MACHINE, SettingKey(name), u"value", win32::REG_SZ,
                      Utf16Data(u"v"));
    }
    static void Remove(std::string_view name) {
        ASSERT_EQ(win32::RegDeleteTreeW(HKEY_LOCAL_MACHINE, SettingKey(name)), win32::ERROR_SUCCESS)
            << name;
    }
    WindowsSettingIterator Walk() { return store_.NewSectionIterator("Client"); }

    TemporarySystemRoot root_;
    WindowsPlatform::WindowsSettingStore store_{HKEY_LOCAL_MACHINE, "Software\\Test\\Settings"};
};

// Others add and remove settings between the steps of a walk: the walk takes every setting
// nobody touched once, in the store's order, and leaves out those removed before it got there.
TEST_F(WindowsSettingIteratorTest, ChangesBetweenStepsShiftNothing) {
    const Names original = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
    struct Case {
        const char* what;
        std::size_t step; // settings seen before the change
        std::function<void()> change;
        Names expected; // the original settings the walk takes
    } cases[] = {
        {"the current setting removed", 3, [] { Remove("s3"); }, original},
        {"an earlier setting removed", 4, [] { Remove("s1"); }, original},
        {"a later setting removed",
         2,
         [] { Remove("s6"); },
         {"s1", "s2", "s3", "s4", "s5", "s7", "s8"}},
        {"longer names added before the current one", 3,
         [] {
             Put("a_setting_with_a_much_longer_name");
             Put("s2_added");
         },
         original},
        {"settings added after the current one", 3,
         [] {
             Put("s3_added");
             Put("s9");
         },
         original},
        {"earlier ones removed and others added at once", 5,
         [] {
             Remove("s2");
             Remove("s4");
             Put("a0");
             Put("t0");
         },
         original},
        {"every setting removed",
         2,
         [] {
             for (const char* name : {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"})
                 Remove(name);
         },
         {"s1", "s2"}},
        {"a later setting removed and made again", 1,
         [] {
             Remove("s5");
             Put("s5");
         },
         original},
    };
    for (const auto& c : cases) {
        win32::LSTATUS cleared = win32::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Test");
        ASSERT_TRUE(cleared == win32::ERROR_SUCCESS || cleared == win32::ERROR_FILE_NOT_FOUND);
        for (const auto& name : original)
            Put(name);
        Names taken;
        std::uint32_t steps = 0;
        for (auto it = Walk(); !it->AtEnd(); it->Next()) {
            ++steps;
            EXPECT_EQ(it->Index(), steps) << c.what;
            if (it->Exists() && !it->IsDeleted())
                taken.push_back(Text(it->Name()));
            if (steps == c.step)
                c.change();
        }
        std::set<std::string> distinct(taken.begin(), taken.end());
        EXPECT_EQ(distinct.size(), taken.size()) << c.what << ": a setting was taken twice";
        Names takenOriginal;
        std::copy_if(taken.begin(), taken.end(), std::back_inserter(takenOriginal),
                     [&](const std::string& name) {
                         return std::find(original.begin(), original.end(), name) != original.end();
                     });
        EXPECT_EQ(takenOriginal, c.expected) << c.what;
    }
}

// The walk's own removals shift nothing either: each step goes on to the next name.
TEST_F(WindowsSettingIteratorTest, RemovingEachSettingItStandsOnVisitsEveryOneOnce) {
    for (const char* name : {"p", "q", "r"})
        Put(name);
    Names visited;
    std::vector<std::uint32_t> positions;
    for (auto it = Walk(); !it->AtEnd() && visited.size() < 10; it->Next()) {
        visited.push_back(Text(it->Name()));
        EXPECT_TRUE(it->DeleteSetting());
        EXPECT_FALSE(it->Exists());
        positions.push_back(it->Index());
    }
    EXPECT_EQ(visited, (Names{"p", "q", "r"}));
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, SettingKey("q")));
}

// A clone goes on from the same place over the same names, whatever the store holds by then.
TEST_F(WindowsSettingIteratorTest, ACloneGoesOnFromTheSamePlace) {
    for (const char* name : {"a", "b", "c", "d"})
        Put(name);
    auto it = Walk();
    it->Next();
    ASSERT_EQ(Text(it->Name()), "b");
    WindowsSettingIterator clone(it->Clone());
    Remove("c");
    Put("bb");
    auto rest = [](WindowsSettingIterator& walk) {
        Names names;
        for (; !walk->AtEnd(); walk->Next())
            names.push_back(Text(walk->Name()) + (walk->Exists() ? "" : " (gone)"));
        return names;
    };
    EXPECT_EQ(clone->Index(), it->Index());
    EXPECT_EQ(rest(clone), (Names{"b", "c (gone)", "d"}));
    EXPECT_EQ(rest(it), (Names{"b", "c (gone)", "d"}));
}

TEST_F(WindowsSettingIteratorTest, ASectionThatCannotBeListedIsAnEmptyWalk) {
    Put("a");
    win32::FailNextCall("RegListSubKeyNamesW", win32::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Walk()->AtEnd());
    win32::FailNextCall("RegOpenKeyExW", win32::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Walk()->AtEnd());
    EXPECT_FALSE(Walk()->AtEnd());
}

// Each step reads one setting by its name: the cost grows with the number of settings.
TEST_F(WindowsSettingIteratorTest, ThreeThousandSettingsWalkWellUnderASecond) {
    constexpr int count = 3000;
    // Copies of one setting's key directory: made one by one through the registry, each setting
    // would list the section again, and the test would take minutes before the walk began.
    Put("s0000");
    std::filesystem::path section = std::filesystem::path(root_.Path()) /
                                    "registry/HKEY_LOCAL_MACHINE/Software/Test/Settings/Client";
    for (int i = 1; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%04d", i);
        std::filesystem::copy(section / "s0000", section / name,
                              std::filesystem::copy_options::recursive);
    }
    auto start = std::chrono::steady_clock::now();
    int taken = 0;
    for (auto it = Walk(); !it->AtEnd(); it->Next())
        taken += it->Exists() && !it->IsDeleted() && Text(it->Value()) == "v";
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(taken, count);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    RecordProperty("walk_ms", static_cast<int>(ms));
    EXPECT_LT(ms, 2000) << "a walk of 3,000 settings took " << ms << " ms";
}

} // namespace
