#include "documents/masthead/ClientMastheadPath.h"

#include "foundation/core/WindowsError.h"
#include "platform/RegistryAccess.h"
#include "support/RecordedLog.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

constexpr std::u16string_view globalOptions =
    u"SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions";

class ClientMastheadPath : public ::testing::Test {
protected:
    void WriteStoragePath(std::uint32_t type, const Bytes& data) {
        WriteRawValue(win32::HKEY_LOCAL_MACHINE, globalOptions, u"StoragePath", type, data);
    }
    RecordingLogWriter::Batch Lines() { return log_.Lines(); }

    TemporarySystemRoot root_;
    RecordedLog log_;
};

TEST_F(ClientMastheadPath, TheFileLiesInTheStorageFolder) {
    struct Case {
        std::u16string folder;
        std::string location;
    } cases[] = {
        {u"C:\\Agent\\Storage", "C:\\Agent\\Storage\\RavevoRade.ktvp"},
        {u"C:\\Agent\\Storage\\", "C:\\Agent\\Storage\\RavevoRade.ktvp"},
        {u"/var/lib/agent/", "/var/lib/agent\\RavevoRade.ktvp"},
        {u"/var/lib/agent", "/var/lib/agent\\RavevoRade.ktvp"},
        // The text ends at its first terminator.
        {std::u16string(u"D:\\S\0junk", 9), "D:\\S\\RavevoRade.ktvp"},
        {u"C:\\Ägent", "C:\\Ägent\\RavevoRade.ktvp"},
    };
    for (const auto& c : cases) {
        WriteStoragePath(win32::REG_SZ, Utf16Data(c.folder));
        EXPECT_EQ(GetClientMastheadPath().Text().View(), c.location) << c.location;
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ClientMastheadPath, AnEmptyTextIsLoggedAndUnknown) {
    WriteStoragePath(win32::REG_SZ, Utf16Data(u""));
    EXPECT_THROW(GetClientMastheadPath(), UnknownMastheadLocation);
    WriteStoragePath(win32::REG_SZ, Utf16Data(std::u16string(u"\0C:\\S", 5)));
    try {
        GetClientMastheadPath();
        ADD_FAILURE() << "no failure";
    } catch (const UnknownMastheadLocation& error) {
        // The text names the setting.
        EXPECT_EQ(error.MessageText().View(),
                  "class UnknownMastheadLocation (the registry value \"StoragePath\" of "
                  "\"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\"
                  "GlobalOptions\")");
    }
    EXPECT_EQ(Lines(),
              (RecordingLogWriter::Batch{"critical: Client StoragePath Registry entry missing.",
                                         "critical: Client StoragePath Registry entry missing."}));
}

TEST_F(ClientMastheadPath, RegistryFaultsAreThrownWithoutALogLine) {
    WriteStoragePath(win32::REG_SZ, {});
    EXPECT_THROW(GetClientMastheadPath(), Windows::RegistryValueIsEmpty);
    for (std::uint32_t type : {win32::REG_EXPAND_SZ, win32::REG_BINARY, win32::REG_DWORD}) {
        WriteStoragePath(type, type == win32::REG_DWORD ? DwordData(1) : Utf16Data(u"C:\\S"));
        EXPECT_THROW(GetClientMastheadPath(), Windows::WrongRegistryType) << type;
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ClientMastheadPath, AMissingKeyOrValueIsItsWindowsError) {
    auto expectNotFound = [] {
        try {
            GetClientMastheadPath();
            ADD_FAILURE() << "no error";
        } catch (const Windows::Error& error) {
            EXPECT_EQ(error.Code(), win32::ERROR_FILE_NOT_FOUND);
        }
    };
    expectNotFound();
    WriteRawValue(win32::HKEY_LOCAL_MACHINE, globalOptions, u"Other", win32::REG_SZ,
                  Utf16Data(u"C:\\S"));
    expectNotFound();
    EXPECT_TRUE(Lines().empty());
}

} // namespace
