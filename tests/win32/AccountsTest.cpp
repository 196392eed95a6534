#include "win32/Accounts.h"

#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"
#include "win32/ShellFolders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using namespace win32;

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(Accounts, RootIsTheSystemAccount) {
    ASSERT_EQ(geteuid(), 0u) << "the service runs as root; so do these tests";
    char16_t name[16];
    DWORD size = 3;
    EXPECT_FALSE(GetUserNameW(name, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 7u);
    size = 16;
    ASSERT_TRUE(GetUserNameW(name, &size));
    EXPECT_EQ(std::u16string_view(name), u"SYSTEM");
    EXPECT_EQ(size, 7u);
}

TEST(Accounts, NamesGiveTheirSids) {
    struct Case {
        const char16_t* account;
        std::vector<BYTE> sid;
        std::u16string domain;
        SID_NAME_USE use;
    } cases[] = {
        {u"SYSTEM", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, u"NT AUTHORITY", SidTypeWellKnownGroup},
        {u"nt authority\\system",
         {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0},
         u"NT AUTHORITY",
         SidTypeWellKnownGroup},
        {u"root", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, u"NT AUTHORITY", SidTypeWellKnownGroup},
        // S-1-22-1-65534, the Linux user "nobody".
        {u"nobody",
         {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0xFE, 0xFF, 0, 0},
         u"Unix User",
         SidTypeUser},
    };
    for (const Case& c : cases) {
        BYTE sid[68];
        DWORD sidSize = sizeof sid;
        char16_t domain[32];
        DWORD domainSize = 32;
        SID_NAME_USE use{};
        ASSERT_TRUE(
            LookupAccountNameW(nullptr, c.account, sid, &sidSize, domain, &domainSize, &use));
        EXPECT_EQ(std::vector<BYTE>(sid, sid + sidSize), c.sid);
        EXPECT_TRUE(IsValidSid(sid));
        EXPECT_EQ(GetLengthSid(sid), c.sid.size());
        EXPECT_EQ(std::u16string(domain, domainSize), c.domain);
        EXPECT_EQ(use, c.use);
    }
    BYTE sid[68];
    DWORD sidSize = 4;
    char16_t domain[32];
    DWORD domainSize = 32;
    SID_NAME_USE use{};
    EXPECT_FALSE(LookupAccountNameW(nullptr, u"SYSTEM", sid, &sidSize, domain, &domainSize, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(sidSize, 12u);
    sidSize = sizeof sid;
    EXPECT_FALSE(LookupAccountNameW(nullptr, u"no-such-user-here", sid, &sidSize, domain,
                                    &domainSize, &use));
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
    const BYTE malformed[] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    EXPECT_FALSE(IsValidSid(const_cast<BYTE*>(malformed)));
}

TEST(ShellFolders, LocalApplicationDataFollowsTheDataHome) {
    testing_support::TemporaryDirectory home;
    ScopedVariable homeVariable("HOME", home.Path());
    struct Case {
        std::optional<std::string> dataHome;
        std::string expected;
    } cases[] = {
        {home / "data", home / "data"},
        // Only an absolute data home counts.
        {"relative", home / ".local/share"},
        {std::nullopt, home / ".local/share"},
    };
    for (const Case& c : cases) {
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        char16_t path[MAX_PATH];
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
        EXPECT_EQ(std::u16string_view(path), std::u16string(c.expected.begin(), c.expected.end()));
        EXPECT_FALSE(std::filesystem::exists(c.expected));
        ASSERT_EQ(
            SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path),
            S_OK);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        std::filesystem::remove_all(c.expected);
    }
    char16_t path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
    ScopedVariable longHome("XDG_DATA_HOME", "/" + std::string(300, 'x'));
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path),
              HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
}

} // namespace
