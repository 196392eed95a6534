#include "service/InstallationPaths.h"

#include "foundation/files/FileIOError.h"
#include "service/ServiceSettings.h"
#include "support/TemporaryDirectory.h"
#include "win32/NativePath.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

std::string Text(const FileLocation& location) {
    return std::string(location.Text().View());
}

TEST(InstallationPaths, FoldersLieBelowTheSettingOrTheDefault) {
    testing_support::TemporarySystemRoot root;
    struct Case {
        std::optional<std::string> setting;
        const char* install;
    } cases[] = {
        {std::nullopt, "\\opt\\tavrin\\zel-nerio"},
        {"/srv/nerio", "/srv/nerio"},
        {"/srv/nerio\\", "/srv/nerio"},
        {"/srv/nerio/", "/srv/nerio"},
        {"D:\\Apps\\ZEL Nerio", "D:\\Apps\\ZEL Nerio"},
    };
    for (const auto& c : cases) {
        if (c.setting)
            SetDirectorySetting("Nerio", *c.setting);
        const std::string install = c.install;
        EXPECT_EQ(Text(GetInstallDirectory()), install);
        EXPECT_EQ(Text(GetNerioRootDirectory()), install + "\\Nerio");
        EXPECT_EQ(Text(GetCertDirectory()), install + "\\cert");
        EXPECT_EQ(Text(GetMirrorDirectory()), install + "\\Mirror");
    }
}

TEST(InstallationPaths, TheDefaultIsTheLinuxInstallDirectory) {
    testing_support::TemporarySystemRoot root;
    EXPECT_EQ(win32::NativePath(GetInstallDirectory().Text().View()), "/opt/tavrin/zel-nerio");
    EXPECT_EQ(win32::NativePath(GetCertDirectory().Text().View()), "/opt/tavrin/zel-nerio/cert");
}

TEST(InstallationPaths, AnEmptySettingNamesNoFolder) {
    testing_support::TemporarySystemRoot root;
    SetDirectorySetting("Nerio", "");
    EXPECT_TRUE(GetInstallDirectory().IsEmpty());
    EXPECT_THROW(GetMirrorDirectory(), EmptyFileLocationError);
}

} // namespace
