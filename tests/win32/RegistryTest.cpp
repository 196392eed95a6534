#include "win32/Registry.h"

#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;
using Bytes = std::vector<BYTE>;

Bytes Utf16Bytes(std::u16string_view text, bool terminated) {
    return testing_support::Utf16Data(text, terminated);
}

class Registry : public ::testing::Test {
protected:
    ~Registry() override {
        for (HKEY key : opened_)
            RegCloseKey(key);
        ClearInjectedFailures();
    }

    HKEY Create(std::u16string_view path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, access, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        opened_.push_back(key);
        return key;
    }

    LSTATUS Open(std::u16string_view path, REGSAM access, HKEY& key) {
        LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, &key);
        if (code == ERROR_SUCCESS)
            opened_.push_back(key);
        return code;
    }

    static LSTATUS Set(HKEY key, std::u16string_view name, std::uint32_t type, const Bytes& data) {
        return RegSetValueExW(key, name, 0, type, data.data(),
                              static_cast<std::uint32_t>(data.size()));
    }

    // The value's type and bytes, read the way callers do: size first, then the data.
    static LSTATUS Query(HKEY key, std::u16string_view name, std::uint32_t& type, Bytes& data) {
        std::uint32_t size = 0;
        if (LSTATUS code = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size))
            return code;
        data.assign(size, 0xCC);
        LSTATUS code = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        data.resize(size);
        return code;
    }

    static std::vector<std::u16string> SubKeys(HKEY key) {
        std::vector<std::u16string> names;
        for (std::uint32_t index = 0;; ++index) {
            char16_t name[256];
            std::uint32_t length = 256;
            LSTATUS code =
                RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (code == ERROR_NO_MORE_ITEMS)
                return names;
            EXPECT_EQ(code, ERROR_SUCCESS);
            names.emplace_back(name, length);
        }
    }

    testing_support::TemporarySystemRoot root_;
    std::vector<HKEY> opened_;
};

TEST_F(Registry, ValuesKeepTheirTypeAndExactBytes) {
    HKEY key = Create(u"Software\\Tavrin\\Types");
    struct Case {
        std::u16string_view name;
        std::uint32_t type;
        Bytes data;
    } cases[] = {
        {u"Text", REG_SZ, Utf16Bytes(u"C:\\Data", true)},
        {u"Unterminated", REG_SZ, Utf16Bytes(u"abc", false)},
        {u"TerminatorOnly", REG_SZ, Utf16Bytes(u"", true)},
        {u"SizeZero", REG_SZ, {}},
        {u"Number", REG_DWORD, {0x2A, 0, 0, 0}},
        {u"Expandable", REG_EXPAND_SZ, Utf16Bytes(u"%TEMP%\\x", true)},
        {u"List", REG_MULTI_SZ, Utf16Bytes(std::u16string_view(u"a\0b\0", 4), true)},
        {u"Binary", REG_BINARY, {0, 1, 0xFF, '\n', 0}},
        {u"", REG_SZ, Utf16Bytes(u"default", true)},
    };
    for (const auto& c : cases)
        ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS);
    for (const auto& c : cases) {
        std::uint32_t type = 99;
        Bytes data;
        ASSERT_EQ(Query(key, c.name, type, data), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    // Replacing changes type and size together.
    ASSERT_EQ(Set(key, u"Number", REG_SZ, Utf16Bytes(u"42", true)), ERROR_SUCCESS);
    std::uint32_t type = 0;
    Bytes data;
    ASSERT_EQ(Query(key, u"number", type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, Utf16Bytes(u"42", true));
}

TEST_F(Registry, SizesFollowTheQueryProtocol) {
    HKEY key = Create(u"Software\\Sizes");
    Bytes text = Utf16Bytes(u"hello", true);
    ASSERT_EQ(Set(key, u"v", REG_SZ, text), ERROR_SUCCESS);

    std::uint32_t size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    Bytes small(4, 0);
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, small.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, small.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_SZ, nullptr, 2), ERROR_NOACCESS);
}

TEST_F(Registry, MissingKeysAndValuesAndDeletedKeys) {
    HKEY key = Create(u"Software\\Present");
    HKEY other = nullptr;
    std::uint32_t type = 0;
    Bytes data;
    EXPECT_EQ(Open(u"Software\\Absent", KEY_READ, other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(u"Software\\Absent\\Deeper", KEY_READ, other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(key, u"Absent", type, data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key, u"Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(u"\\Software", KEY_READ, other), ERROR_BAD_PATHNAME);
    EXPECT_EQ(Open(u"Software\\\\Present", KEY_READ, other), ERROR_BAD_PATHNAME);
    EXPECT_EQ(Open(u"Software\\Present\\", KEY_READ, other), ERROR_SUCCESS);

    // A handle outlives its key, which then refuses every use.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\present"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, u"x", type, data), ERROR_KEY_DELETED);
    EXPECT_EQ(Set(key, u"x", REG_SZ, {}), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x1234})), ERROR_INVALID_HANDLE);

    // A root nothing was ever written to is an empty key.
    char16_t name[8];
    std::uint32_t length = 8;
    EXPECT_EQ(RegEnumKeyExW(HKEY_USERS, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(Query(HKEY_USERS, u"x", type, data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(HKEY_USERS, u"x"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Set(HKEY_USERS, u"x", REG_DWORD, {3, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Query(HKEY_USERS, u"X", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (Bytes{3, 0, 0, 0}));
}

TEST_F(Registry, NamesAreFoundIgnoringCaseAndKeepTheirOwnCase) {
    HKEY key = Create(u"Software\\Tavrin\\Été");
    ASSERT_EQ(Set(key, u"MixedCase", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);

    HKEY upper = nullptr;
    ASSERT_EQ(Open(u"SOFTWARE\\TAVRIN\\ÉTÉ", KEY_READ, upper), ERROR_SUCCESS);
    std::uint32_t type = 0;
    Bytes data;
    ASSERT_EQ(Query(upper, u"MIXEDCASE", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (Bytes{1, 0, 0, 0}));

    // Writing through another spelling replaces the value and keeps the first spelling.
    ASSERT_EQ(Set(key, u"mixedcase", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    char16_t name[32];
    std::uint32_t length = 32;
    ASSERT_EQ(RegEnumValueW(upper, 0, name, &length, nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"MixedCase");
    EXPECT_EQ(RegEnumValueW(upper, 1, name, &length, nullptr, &type, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    std::uint32_t disposition = 0;
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\tavrin\\été\\New", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    opened_.push_back(again);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY software = nullptr;
    ASSERT_EQ(Open(u"software", KEY_READ, software), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(software), std::vector<std::u16string>{u"Tavrin"});
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tavrin", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    opened_.push_back(again);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST_F(Registry, NamesWithFileSystemCharactersRoundTrip) {
    std::u16string_view names[] = {u"a/b", u".hidden", u"=equals", u"100%", u"..", u"x\\y"};
    HKEY key = Create(u"Software\\Odd");
    for (auto name : names) {
        ASSERT_EQ(Set(key, name, REG_SZ, Utf16Bytes(name, true)), ERROR_SUCCESS);
        if (name.find(u'\\') == std::u16string_view::npos) {
            HKEY child = nullptr;
            ASSERT_EQ(
                RegCreateKeyExW(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
                ERROR_SUCCESS);
            RegCloseKey(child);
        }
    }
    for (auto name : names) {
        std::uint32_t type = 0;
        Bytes data;
        ASSERT_EQ(Query(key, name, type, data), ERROR_SUCCESS);
        EXPECT_EQ(data, Utf16Bytes(name, true));
    }
    std::uint32_t subKeys = 0;
    std::uint32_t values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 5u);
    EXPECT_EQ(values, 6u);
}

TEST_F(Registry, SubKeysEnumerateInWindowsOrder) {
    HKEY key = Create(u"Software\\Order");
    for (auto name : {u"b", u"_x", u"C", u"A", u"a1"}) {
        HKEY child = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(child);
    }
    // Windows compares upper-cased names, so "_" (0x5F) follows the letters.
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"A", u"a1", u"b", u"C", u"_x"}));

    char16_t name[3];
    std::uint32_t length = 2;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    length = 3;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 2u);
    std::uint32_t longest = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(longest, 2u);
}

TEST_F(Registry, SubKeyNamesAreListedInOneCallInEnumerationOrder) {
    HKEY key = Create(u"Software\\Listed");
    for (auto name : {u"b", u"_x", u"C", u"A", u"a1", u"A.b%c"})
        Create(u"Software\\Listed\\" + std::u16string(name));
    Create(u"Software\\Listed\\b\\Deeper");
    ASSERT_EQ(Set(key, u"AValueIsNoKey", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    std::vector<std::u16string> names{u"left over from the caller"};
    ASSERT_EQ(RegListSubKeyNamesW(key, names), ERROR_SUCCESS);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"A.b%c", u"a1", u"b", u"C", u"_x"}));
    EXPECT_EQ(names, SubKeys(key));

    HKEY empty = Create(u"Software\\Listed\\C");
    HKEY queryOnly = nullptr;
    ASSERT_EQ(Open(u"Software\\Listed", KEY_QUERY_VALUE, queryOnly), ERROR_SUCCESS);
    HKEY deleted = Create(u"Software\\Gone");
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Gone"), ERROR_SUCCESS);
    struct Case {
        const char* what;
        HKEY key;
        const char* failure; // armed on the failure hook first, when set
        LSTATUS code;
        std::size_t listed;
    } cases[] = {
        {"a key without sub keys", empty, nullptr, ERROR_SUCCESS, 0},
        {"a root key never written", HKEY_USERS, nullptr, ERROR_SUCCESS, 0},
        {"a handle without the right to enumerate", queryOnly, nullptr, ERROR_ACCESS_DENIED, 0},
        {"a handle whose key was deleted", deleted, nullptr, ERROR_KEY_DELETED, 0},
        {"no handle", reinterpret_cast<HKEY>(std::uintptr_t{0x1234}), nullptr, ERROR_INVALID_HANDLE,
         0},
        {"a failure asked under its own name", key, "RegListSubKeyNamesW", ERROR_NOT_ENOUGH_MEMORY,
         0},
        {"another call's failure", key, "RegEnumKeyExW", ERROR_SUCCESS, 6},
    };
    for (const auto& c : cases) {
        if (c.failure)
            FailNextCall(c.failure, ERROR_NOT_ENOUGH_MEMORY);
        names = {u"left over from the caller"};
        EXPECT_EQ(RegListSubKeyNamesW(c.key, names), c.code) << c.what;
        EXPECT_EQ(names.size(), c.listed) << c.what;
        ClearInjectedFailures();
    }
}

TEST_F(Registry, DeletingKeys) {
    HKEY key = Create(u"Software\\Tree\\Branch\\Leaf");
    ASSERT_EQ(Set(key, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\Branch\\LEAF"), ERROR_SUCCESS);
    Create(u"Software\\Tree\\Branch\\Other");
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"software\\tree"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(Open(u"Software\\Tree", KEY_READ, gone), ERROR_FILE_NOT_FOUND);
    HKEY software = nullptr;
    ASSERT_EQ(Open(u"Software", KEY_READ, software), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeys(software).empty());
}

TEST_F(Registry, RenamingAKeyMovesItWholeAndNeverOverAnother) {
    HKEY key = Create(u"Software\\Move\\Pending/new");
    ASSERT_EQ(Set(key, u"v", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
    Create(u"Software\\Move\\Pending/new\\Child");
    Create(u"Software\\Move\\Taken");
    struct Case {
        const char* what;
        std::u16string_view subKey;
        std::u16string_view newName;
        LSTATUS code;
    } cases[] = {
        {"a name that another key holds, in another case", u"Software\\Move\\Pending/new", u"TAKEN",
         ERROR_ALREADY_EXISTS},
        {"a path for a name", u"Software\\Move\\Pending/new", u"a\\b", ERROR_INVALID_PARAMETER},
        {"no name", u"Software\\Move\\Pending/new", u"", ERROR_INVALID_PARAMETER},
        {"a missing key", u"Software\\Move\\Missing", u"Other", ERROR_FILE_NOT_FOUND},
        {"the key, spelt in another case", u"software\\move\\PENDING/NEW", u"Record",
         ERROR_SUCCESS},
        {"its own name in another case", u"Software\\Move\\Record", u"RECORD", ERROR_SUCCESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegRenameKey(HKEY_LOCAL_MACHINE, c.subKey, c.newName), c.code) << c.what;

    HKEY move = nullptr;
    ASSERT_EQ(Open(u"Software\\Move", KEY_READ, move), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(move), (std::vector<std::u16string>{u"RECORD", u"Taken"}));
    HKEY child = nullptr;
    EXPECT_EQ(Open(u"Software\\Move\\Record\\Child", KEY_READ, child), ERROR_SUCCESS);
    // A handle names the key, under whatever name it has now.
    std::uint32_t type = 0;
    Bytes data;
    EXPECT_EQ(Query(key, u"v", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (Bytes{7, 0, 0, 0}));

    HKEY readOnly = nullptr;
    ASSERT_EQ(Open(u"Software\\Move", KEY_READ, readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegRenameKey(readOnly, u"Record", u"Other"), ERROR_ACCESS_DENIED);
    FailNextCall("RegRenameKey", ERROR_DISK_FULL);
    EXPECT_EQ(RegRenameKey(HKEY_LOCAL_MACHINE, u"Software\\Move\\Record", u"Other"),
              ERROR_DISK_FULL);
    EXPECT_EQ(SubKeys(move), (std::vector<std::u16string>{u"RECORD", u"Taken"}));
}

TEST_F(Registry, AccessRightsAndInjectedFailures) {
    Create(u"Software\\Rights");
    HKEY readOnly = nullptr;
    ASSERT_EQ(Open(u"Software\\Rights", KEY_READ, readOnly), ERROR_SUCCESS);
    EXPECT_EQ(Set(readOnly, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(readOnly, u"v"), ERROR_ACCESS_DENIED);
    HKEY writeOnly = nullptr;
    ASSERT_EQ(Open(u"Software\\Rights", KEY_SET_VALUE, writeOnly), ERROR_SUCCESS);
    std::uint32_t type = 0;
    Bytes data;
    EXPECT_EQ(Query(writeOnly, u"v", type, data), ERROR_ACCESS_DENIED);

    FailNextCall("RegOpenKeyExW", ERROR_ACCESS_DENIED);
    HKEY key = nullptr;
    EXPECT_EQ(Open(u"Software\\Rights", KEY_READ, key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(u"Software\\Rights", KEY_READ, key), ERROR_SUCCESS);
}

TEST_F(Registry, CorruptValueIsReportedAndNeverOverwritten) {
    HKEY key = Create(u"Software\\Damaged");
    ASSERT_EQ(Set(key, u"Torn", REG_SZ, Utf16Bytes(u"long enough text", true)), ERROR_SUCCESS);
    auto file =
        std::filesystem::path(root_.Path()) / "registry/HKEY_LOCAL_MACHINE/Software/Damaged/=Torn";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 3);
    auto damagedSize = std::filesystem::file_size(file);

    std::uint32_t type = 0;
    Bytes data;
    EXPECT_EQ(Query(key, u"Torn", type, data), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(Set(key, u"TORN", REG_SZ, Utf16Bytes(u"x", true)), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(std::filesystem::file_size(file), damagedSize);
    char16_t name[8];
    std::uint32_t length = 8;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, nullptr, nullptr),
              ERROR_REGISTRY_CORRUPT);

    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a value";
    EXPECT_EQ(Query(key, u"Torn", type, data), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegDeleteValueW(key, u"torn"), ERROR_SUCCESS);
    EXPECT_EQ(Set(key, u"Torn", REG_SZ, Utf16Bytes(u"x", true)), ERROR_SUCCESS);
}

// A folder outside the tree that looks like a key: a value file and a sub key of ordinary files.
std::filesystem::path PlantOutsideKey(const std::string& root) {
    auto outside = std::filesystem::path(root) / "outside";
    std::filesystem::create_directories(outside / "Sub");
    std::ofstream(outside / "=v", std::ios::binary) << std::string("ZELREG 1 4 4\n\1\0\0\0", 17);
    std::ofstream(outside / "Sub" / "precious.txt") << "precious";
    return outside;
}

// Every path below a folder, for seeing that nothing there changed.
std::vector<std::string> Listing(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(Registry, ALinkInsideTheTreeIsNoKeyHoweverItIsSpelt) {
    Create(u"Software\\Tavrin");
    const auto outside = PlantOutsideKey(root_.Path());
    const auto before = Listing(outside);
    std::filesystem::create_directory_symlink(
        outside,
        std::filesystem::path(root_.Path()) / "registry/HKEY_LOCAL_MACHINE/Software/Tavrin/Linked");
    for (std::u16string_view path :
         {u"Software\\Tavrin\\Linked", u"SOFTWARE\\TAVRIN\\LINKED",
          u"Software\\Tavrin\\Linked\\Sub", u"software\\tavrin\\linked\\sub"}) {
        HKEY key = nullptr;
        EXPECT_EQ(Open(path, KEY_ALL_ACCESS, key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, path), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path), ERROR_FILE_NOT_FOUND);
    }
    HKEY created = nullptr;
    EXPECT_NE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tavrin\\Linked\\New", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(Listing(outside), before);
}

// A handle names its key, as on Windows: a key of its path swapped for a link afterwards never
// carries the handle's reads and writes outside the tree.
TEST_F(Registry, AHandleKeepsItsKeyWhenItsPathIsSwappedForALink) {
    HKEY key = Create(u"Software\\Swapped\\Key");
    ASSERT_EQ(Set(key, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    const auto outside = PlantOutsideKey(root_.Path());
    std::filesystem::create_directories(outside / "Key");
    const auto before = Listing(outside);
    const auto software =
        std::filesystem::path(root_.Path()) / "registry/HKEY_LOCAL_MACHINE/Software";
    std::filesystem::rename(software / "Swapped", software / "Moved");
    std::filesystem::create_directory_symlink(outside, software / "Swapped");

    std::uint32_t type = 0;
    Bytes data;
    EXPECT_EQ(Set(key, u"v", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Query(key, u"v", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(RegDeleteTreeW(key, u""), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, u"v", type, data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Listing(outside), before);
    HKEY again = nullptr;
    EXPECT_EQ(Open(u"Software\\Swapped\\Key", KEY_READ, again), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, LeftoversOfAKilledWriterNeitherBlockNorStay) {
    HKEY key = Create(u"Software\\Crashed");
    ASSERT_EQ(Set(key, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // What writers killed mid-write leave: temporary files named after a process id that a
    // later process (a restarted container) gets again.
    const auto folder =
        std::filesystem::path(root_.Path()) / "registry/HKEY_LOCAL_MACHINE/Software/Crashed";
    for (int counter = 1; counter <= 1024; ++counter) {
        std::ofstream(folder /
                      (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter)))
            << "ZELREG 1 4 4\n";
    }
    ASSERT_EQ(Set(key, u"v", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    std::uint32_t type = 0;
    Bytes data;
    ASSERT_EQ(Query(key, u"v", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (Bytes{2, 0, 0, 0}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"=v"});
}

// Runs `work` in `count` child processes at once; true when every child exited with 0.
template <typename Work>
bool RunInProcesses(int count, Work work) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(work(i) ? 0 : 1);
        children.push_back(pid);
    }
    bool allPassed = true;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        allPassed = allPassed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allPassed;
}

std::u16string ValueName(int process, int index) {
    std::string text = "p" + std::to_string(process) + "-" + std::to_string(index);
    return std::u16string(text.begin(), text.end());
}

Bytes Pattern(int process, int index) {
    return Bytes(static_cast<std::size_t>(100 + index * 7),
                 static_cast<BYTE>(process * 100 + index));
}

TEST_F(Registry, TwoProcessesWritingOneKeyLoseNothing) {
    constexpr int perProcess = 200;
    // Each process names the key in its own case: they must still meet in one key.
    bool passed = RunInProcesses(2, [](int process) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            process == 0 ? u"Software\\Shared" : u"SOFTWARE\\SHARED", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr))
            return false;
        for (int i = 0; i < perProcess; ++i) {
            std::u16string name = ValueName(process, i);
            Bytes data = Pattern(process, i);
            if (RegSetValueExW(key, name, 0, REG_BINARY, data.data(),
                               static_cast<std::uint32_t>(data.size())))
                return false;
        }
        return RegCloseKey(key) == ERROR_SUCCESS;
    });
    ASSERT_TRUE(passed);

    HKEY key = nullptr;
    ASSERT_EQ(Open(u"software\\shared", KEY_READ, key), ERROR_SUCCESS);
    HKEY software = nullptr;
    ASSERT_EQ(Open(u"Software", KEY_READ, software), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(software).size(), 1u);
    std::uint32_t values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * perProcess);
    for (int process = 0; process < 2; ++process) {
        for (int i = 0; i < perProcess; ++i) {
            std::u16string name = ValueName(process, i);
            std::uint32_t type = 0;
            Bytes data;
            ASSERT_EQ(Query(key, name, type, data), ERROR_SUCCESS);
            EXPECT_EQ(data, Pattern(process, i));
        }
    }
}

TEST_F(Registry, ReaderNeverSeesAHalfWrittenValue) {
    HKEY key = Create(u"Software\\Busy");
    Bytes small(4096, 'A');
    Bytes large(65536, 'B');
    ASSERT_EQ(Set(key, u"v", REG_BINARY, small), ERROR_SUCCESS);
    pid_t writer = ::fork();
    if (writer == 0) {
        for (int i = 0; i < 300; ++i) {
            const Bytes& data = i % 2 ? small : large;
            if (RegSetValueExW(key, u"v", 0, REG_BINARY, data.data(),
                               static_cast<std::uint32_t>(data.size())))
                ::_exit(1);
        }
        ::_exit(0);
    }
    int reads = 0;
    int status = 0;
    bool writerDone = false;
    while (!writerDone || reads < 50) {
        writerDone = writerDone || ::waitpid(writer, &status, WNOHANG) == writer;
        std::uint32_t type = 0;
        Bytes data(large.size());
        std::uint32_t size = static_cast<std::uint32_t>(data.size());
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        data.resize(size);
        ASSERT_TRUE(data == small || data == large) << "torn read of " << size << " bytes";
        ++reads;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
