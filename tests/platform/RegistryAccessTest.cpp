#include "platform/RegistryAccess.h"

#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using win32::HKEY_LOCAL_MACHINE;

class RegistryAccess : public ::testing::Test {
protected:
    ~RegistryAccess() override { win32::ClearInjectedFailures(); }
    testing_support::TemporarySystemRoot root_;
};

std::vector<std::u16string> Texts(const std::vector<AutoUString<UTF16>>& names) {
    std::vector<std::u16string> texts;
    for (const auto& name : names)
        texts.emplace_back(name.View());
    return texts;
}

TEST_F(RegistryAccess, SubKeyNamesAreListedAsTheyEnumerate) {
    for (const char* name : {"Software\\L\\zeta", "Software\\L\\\xC3\x84gypten",
                             "Software\\L\\a_much_longer_name_than_the_others", "Software\\L\\B"})
        ASSERT_TRUE(EnsureRegistryKey(HKEY_LOCAL_MACHINE, name)) << name;
    RegistryKey parent = OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\L", win32::KEY_READ);
    std::vector<AutoUString<UTF16>> names(1, AutoUString<UTF16>(u"left over"));
    ASSERT_EQ(TryListRegistrySubKeyNames(parent.Get(), names), win32::ERROR_SUCCESS);
    std::vector<std::u16string> enumerated;
    RegistrySubKeyInfo info;
    for (std::uint32_t index = 0; EnumerateRegistrySubKey(parent.Get(), index, info); ++index)
        enumerated.emplace_back(info.name.View());
    EXPECT_EQ(Texts(names), enumerated);
    EXPECT_EQ(Texts(names), (std::vector<std::u16string>{u"a_much_longer_name_than_the_others",
                                                         u"B", u"zeta", u"\u00C4gypten"}));

    RegistryKey valuesOnly =
        OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\L", win32::KEY_QUERY_VALUE);
    EXPECT_EQ(TryListRegistrySubKeyNames(valuesOnly.Get(), names), win32::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(TryListRegistrySubKeyNames(parent.Get(), names), win32::ERROR_SUCCESS);
    win32::FailNextCall("RegListSubKeyNamesW", win32::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(TryListRegistrySubKeyNames(parent.Get(), names), win32::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(names.empty());
}

} // namespace
