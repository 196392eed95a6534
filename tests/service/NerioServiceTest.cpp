#include "service/NerioService.h"

#include "platform/ConfigurationKey.h"
#include "platform/MyNTService.h"
#include "service/ServiceSettings.h"
#include "support/LockDownGuardForTest.h"
#include "support/RecordedLog.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "support/TracedChild.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileMarks.h"
#include "win32/FolderEntries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::RecordedLog;
using testing_support::TemporaryDirectory;
using testing_support::TemporarySystemRoot;

constexpr char bannerLine[] = "Nerio service version 9.5.12.68 starting";
constexpr char skippedLine[] = "Inheritance Permissions set correctly for parent directory. "
                               "Skipping inheritance adjustment.";

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void SetSetting(const char* application, const char* module, const char* variable,
                const std::string& value) {
    ASSERT_TRUE(WriteConfigurationString(2, application, module, variable, value));
}

// The body run in this process without what the service needs beyond its settings: it sets up
// its logs and permissions, then fails for want of a masthead.
class ServiceBody : public testing::Test {
protected:
    ServiceBody() { SetDirectorySetting("Nerio", install_.Path()); }

    // A console run through the service framework; false when the run reported a failure.
    static bool RunInConsole() {
        MyNTService service(u"ZELNerio", nullptr, RunNerioService, OnServiceStop);
        const char16_t* arguments[] = {u"nerio-service", u"-d"};
        return service.ProcessCommandLine(2, arguments);
    }

    std::string WrapperLogPath() const { return install_ / "service-wrapper.log"; }

    TemporarySystemRoot root_;
    TemporaryDirectory install_;
};

TEST_F(ServiceBody, ASetUpFailureIsLoggedAndFailsTheRun) {
    EXPECT_FALSE(RunInConsole());
    const std::string log = FileText(WrapperLogPath());
    EXPECT_EQ(Count(log, std::string(" -- ") + bannerLine + "\r\n"), 1u) << log;
    EXPECT_EQ(Count(log, "[Nerio] Finished adjusting File Ownership and Security Settings."), 1u)
        << log;
    // The failure's own text closes the log, without a prefix.
    EXPECT_NE(log.rfind(" -- Windows Error 0x"), std::string::npos) << log;
}

// A console run that cannot start says why on the console, naming the setting or the file it
// concerns, as well as in its log.
TEST_F(ServiceBody, AConsoleRunThatCannotStartSaysWhyOnTheConsole) {
    const std::string storageValue = "(the registry value \"StoragePath\" of "
                                     "\"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Tavrin\\"
                                     "ZurodidudeDorozo\\GlobalOptions\")";
    // The agent's storage setting as `type` holding `text`.
    const auto storage = [](std::uint32_t type, std::u16string_view text) {
        return [=] {
            testing_support::WriteRawValue(
                win32::HKEY_LOCAL_MACHINE,
                u"Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions", u"StoragePath",
                type, testing_support::Utf16Data(text));
        };
    };
    TemporaryDirectory scratch;
    const std::string shared = scratch / "stmp";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::symlink(install_.Path().c_str(), (shared + "/nerio").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/nerio").c_str(), 65534, 65534), 0);
    const std::string installValue =
        "the registry value \"value\" of \"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\"
        "Tavrin\\ZurodidudeDorozo\\Settings\\Client\\_NerioAppEnv_Nerio_DIR\"";
    const std::string file = scratch.Put("file", "");
    const struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string console;
        // Told in the event log too: no log of the service's own could take it.
        bool eventLog = false;
    } cases[] = {
        {"no storage setting", [] {},
         "The service stopped: Windows Error 0x2: The system cannot find the file specified. " +
             storageValue},
        {"an empty storage setting", storage(win32::REG_SZ, u""),
         "The service stopped: class UnknownMastheadLocation " + storageValue},
        {"a storage setting of another type", storage(win32::REG_EXPAND_SZ, u"/x"),
         "The service stopped: class Windows::WrongRegistryType " + storageValue},
        {"no masthead in the storage folder", storage(win32::REG_SZ, u"/nonexistent-storage"),
         "The service stopped: File error \"class DirectoryNotFoundError\" on "
         "\"/nonexistent-storage\\RavevoRade.ktvp\""},
        {"the install folder behind another account's link",
         [&] { SetDirectorySetting("Nerio", shared + "/nerio/install"); },
         "The service cannot use its install folder: \"" + shared +
             "/nerio/install\" passes through the link \"" + shared +
             "/nerio\" of the account nobody, which the service does not follow\n",
         true},
        {"an empty install folder setting", [] { SetDirectorySetting("Nerio", ""); },
         "The service cannot use its install folder: " + installValue + " is empty\n", true},
        // The wrapper log's default place cannot be made: no log at all.
        {"an install folder below a file", [&] { SetDirectorySetting("Nerio", file + "/install"); },
         "The service stopped: File error \"class FileFoundError\" on \"" + file + "\"", true},
        {"an install folder named as on Windows", [] { SetDirectorySetting("Nerio", "C:\\x"); },
         "The service stopped: class IllegalFileName on \"C:\"\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporarySystemRoot root;
        SetDirectorySetting("Nerio", install_.Path());
        c.spoil();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(RunInConsole());
        const std::string told = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(told.starts_with("Debugging ZELNerio.\n" + c.console)) << told;
        EXPECT_EQ(Count(told, "\n"), 2u) << told;
        const std::string reason = told.substr(told.find('\n') + 1);
        EXPECT_EQ(Count(FileText(root / "eventlog/Application.log"), reason), c.eventLog ? 1u : 0u)
            << FileText(root / "eventlog/Application.log");
    }
}

TEST_F(ServiceBody, VerboseAddsTheDebugLinesToTheWrapperLog) {
    struct Case {
        const char* verbose; // null: absent
        bool debug;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"7", true}, {"-1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbose ? c.verbose : "absent");
        if (c.verbose)
            SetSetting("NerioService", "Logging", "Verbose", c.verbose);
        std::filesystem::remove(WrapperLogPath());
        // A run that finds the install folder's permissions set logs that at "debug".
        RunInConsole();
        RunInConsole();
        const std::string log = FileText(WrapperLogPath());
        EXPECT_EQ(Count(log, bannerLine), 2u);
        EXPECT_EQ(Count(log, skippedLine) > 0, c.debug) << log;
    }
}

TEST_F(ServiceBody, LogMaxSizeIsADecimalNumberOfBytesOrTheDefault) {
    struct Case {
        const char* size;
        bool rotated; // a 200-byte log exceeds the limit
    } cases[] = {{"", false},           {"abc", false}, {"12x", false}, {"4294967296", false},
                 {"4294967295", false}, {"0", false},   {"199", true},  {"100", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SetSetting("NerioService", "Logging", "LogMaxSize", c.size);
        std::filesystem::remove(WrapperLogPath() + ".0");
        std::ofstream(WrapperLogPath(), std::ios::trunc) << std::string(198, 'x') << "\r\n";
        RunInConsole();
        EXPECT_EQ(std::filesystem::exists(WrapperLogPath() + ".0"), c.rotated);
        EXPECT_EQ(Count(FileText(WrapperLogPath()), bannerLine), 1u);
    }
}

TEST_F(ServiceBody, TheLogPathsSettingsNameTheFilesAndTheApplicationLogTakesNoServiceLines) {
    TemporaryDirectory elsewhere;
    SetSetting("NerioService", "Logging", "LogPath", elsewhere / "wrapper\\service.log");
    SetSetting("Nerio", "Logging", "LogPath", elsewhere / "app.log");
    RunInConsole();
    EXPECT_FALSE(std::filesystem::exists(WrapperLogPath()));
    EXPECT_EQ(Count(FileText(elsewhere / "wrapper/service.log"), bannerLine), 1u);
    // Its writer exists (it opened its file once), and only the application's own output
    // ("service-app") reaches it.
    EXPECT_EQ(FileText(elsewhere / "app.log"), "");
    EXPECT_FALSE(std::filesystem::exists(install_ / "Nerio/logs/service-app.log"));
}

// An install folder setting that is present but empty names no folder: the service stops at
// once, and a log whose own path is set names the setting, whether or not the application log's
// path is set too (its default would lie in the install folder).
TEST_F(ServiceBody, AnEmptyInstallFolderSettingIsLoggedWhereLogPathSays) {
    const std::vector<std::string> refusal{
        "[Nerio] The service cannot use its install folder: the registry value \"value\" of "
        "\"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\"
        "Client\\_NerioAppEnv_Nerio_DIR\" is empty"};
    struct Case {
        const char* label;
        bool applicationLogPath;
        std::vector<std::string> lines; // after the time stamps
    } cases[] = {
        {"application log by default", false, refusal},
        {"application log set too", true, refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory elsewhere;
        SetSetting("NerioService", "Logging", "LogPath", elsewhere / "service.log");
        SetSetting("Nerio", "Logging", "LogPath",
                   c.applicationLogPath ? elsewhere / "app.log" : "");
        SetDirectorySetting("Nerio", "");
        EXPECT_FALSE(RunInConsole());
        std::vector<std::string> lines;
        std::istringstream log(FileText(elsewhere / "service.log"));
        for (std::string line; std::getline(log, line);) {
            const std::size_t text = line.find(" -- ");
            ASSERT_NE(text, std::string::npos) << line;
            ASSERT_TRUE(line.ends_with('\r')) << line;
            lines.push_back(line.substr(text + 4, line.size() - text - 5));
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// Owner and mode of a path, as `ls -ln` would show them.
std::string OwnerAndMode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    std::ostringstream text;
    text << info.st_uid << ":" << std::oct << (info.st_mode & 07777);
    return text.str();
}

// A log path that is no file the log can use (a folder by a typo, or "/" after a text cut at a
// NUL, a pipe, a file where a folder must be) leaves what it names as it was, and the wrapper log
// goes to its default place with a line that says why.
TEST_F(ServiceBody, AWrapperLogPathThatIsNoFileIsPassedOverAndWhatItNamesLeftAlone) {
    TemporaryDirectory scratch;
    const std::string folder = scratch / "var-log";
    const std::string fifo = scratch / "pipe.log";
    const std::string plain = scratch / "plain";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/app").c_str(), 0755), 0);
    std::ofstream(folder + "/app/data.log") << "kept";
    std::ofstream(folder + "/root.log") << "kept";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::ofstream(plain) << "kept";
    constexpr uid_t nobody = 65534;
    for (const std::string& path : {folder, folder + "/app", folder + "/app/data.log", plain})
        ASSERT_EQ(::lchown(path.c_str(), nobody, nobody), 0) << path;
    for (const std::string& path : {folder + "/app/data.log", folder + "/root.log", plain})
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0) << path;
    std::vector<std::string> tree = {
        folder, folder + "/app", folder + "/app/data.log", folder + "/root.log", fifo, plain};
    std::vector<std::string> before;
    for (const std::string& path : tree)
        before.push_back(OwnerAndMode(path));

    const std::u16string folder16(folder.begin(), folder.end());
    struct Case {
        std::u16string setting;
        std::string named; // as the line quotes it
        std::string why;
    } cases[] = {
        {folder16, folder, "names a folder, not a file"},
        {folder16 + u"/", folder + "/", "names a folder, not a file"},
        {folder16 + std::u16string(1, u'\0') + u"/nerio.log", folder, "names a folder, not a file"},
        {std::u16string(fifo.begin(), fifo.end()), fifo, "is not a regular file"},
        {std::u16string(plain.begin(), plain.end()) + u"/service.log", plain + "/service.log",
         "lies below a file, not in a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        SetRawTextSetting("NerioService", "Logging", "LogPath", c.setting);
        std::filesystem::remove(WrapperLogPath());
        EXPECT_FALSE(RunInConsole());
        std::vector<std::string> after;
        for (const std::string& path : tree)
            after.push_back(OwnerAndMode(path));
        EXPECT_EQ(after, before);
        EXPECT_EQ(FileText(folder + "/root.log"), "kept");
        const std::string log = FileText(WrapperLogPath());
        EXPECT_EQ(Count(log, " -- [Nerio] The log path \"" + c.named + "\" " + c.why), 1u) << log;
        EXPECT_EQ(Count(log, "; the log is \"" + install_.Path() + "\\service-wrapper.log\"\r\n"),
                  1u)
            << log;
        EXPECT_EQ(Count(log, bannerLine), 1u);
        EXPECT_EQ(OwnerAndMode(WrapperLogPath()), "0:600");
    }
}

// A log path is taken only when it names nothing yet, a file the service made as that log before,
// or an empty file made for it beforehand that belongs to the service's account, has one name,
// and that no other account may write and that is no program (marked then, its access kept); in a
// folder outside the system's trees. Anything else (a link, another account's file, a file with a
// second name, a file with content the service did not make, the service's other log, an empty
// file others may write or run, a file or a new one in a system tree) is left exactly as it was,
// not even rotated although it is over the size limit, and the log goes to its default place with
// a line that says why, on the console of the console run and in the event log too. Scratch
// folders stand in for the system's.
TEST_F(ServiceBody, ALogPathIsTakenOnlyWhereTheFileIsOrCanBecomeTheServicesOwn) {
    TemporaryDirectory scratch;
    for (const char* folder : {"etc", "etc/ssl", "var", "var/log", "var/log/nerio", "ops"})
        ASSERT_EQ(::mkdir((scratch / folder).c_str(), 0755), 0) << folder;
    // Made empty beforehand, as `install -m <mode> /dev/null` makes them.
    for (const auto& [file, mode] :
         std::vector<std::pair<const char*, mode_t>>{{"ops/installed.log", 0600},
                                                     {"ops/readable.log", 0640},
                                                     {"ops/group-writable.log", 0664},
                                                     {"ops/program.log", 0700},
                                                     {"ops/set-user.log", 04600},
                                                     {"ops/empty-linked.log", 0600},
                                                     {"ops/empty-nobody.log", 0600},
                                                     {"etc/empty.conf", 0600},
                                                     {"var/log/nerio/installed.log", 0600}}) {
        std::ofstream{scratch / file};
        ASSERT_EQ(::chmod((scratch / file).c_str(), mode), 0) << file;
    }
    ASSERT_EQ(::chown((scratch / "ops/readable.log").c_str(), 0, 4), 0);
    // Empty files of the install folder's: its application's, its database before its first
    // write.
    std::filesystem::create_directories(install_ / "Nerio/service-app/lib");
    for (const char* file : {"Nerio/service-app/lib/empty.js", "NerioCommonState.db"}) {
        std::ofstream{install_ / file};
        ASSERT_EQ(::chmod((install_ / file).c_str(), 0644), 0) << file;
    }
    ASSERT_EQ(::chown((scratch / "ops/empty-nobody.log").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::link((scratch / "ops/empty-linked.log").c_str(),
                     (scratch / "ops/empty-other-name").c_str()),
              0);
    // The service's own wrapper log, made by an earlier start.
    SetSetting("NerioService", "Logging", "LogPath", scratch / "ops/wrapper.log");
    RunInConsole();
    SetSetting("NerioService", "Logging", "LogMaxSize", "10");
    SetSetting("Nerio", "Logging", "LogMaxSize", "10");
    const std::string big(64, 'x');
    for (const char* file :
         {"etc/passwd", "etc/ssl/zone", "ops/nobody.log", "ops/linked.log", "ops/root.log"}) {
        std::ofstream(scratch / file) << big;
        ASSERT_EQ(::chmod((scratch / file).c_str(), 0644), 0) << file;
    }
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(::chown((scratch / "ops/nobody.log").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::link((scratch / "ops/linked.log").c_str(), (scratch / "ops/other-name").c_str()),
              0);
    ASSERT_EQ(::symlink((scratch / "etc/ssl/zone").c_str(), (scratch / "ops/localtime").c_str()),
              0);
    testing_support::LockDownGuardForTest guard(
        {{scratch / "etc", GuardedReach::WholeTree},
         {scratch / "var", GuardedReach::ItselfAndChildren}});
    const auto state = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path())) {
            const std::string path = entry.path().string();
            entries.push_back(path + " " + OwnerAndMode(path) + " " +
                              (entry.is_regular_file() ? FileText(path) : ""));
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::string etc = "\"" + scratch / "etc" + "\"";
    const std::string madeBefore = "is a file the service did not make as this log and holds what "
                                   "it did not write; empty it or remove it to give it to the "
                                   "service";
    const std::string othersMayWrite =
        "is an empty file that other accounts may write, not a file of the service's own; let "
        "only its owner write it, or remove it, to give it to the service";
    const std::string program = "is an empty file with an execute or set-id bit, not a file of the "
                                "service's own; clear those bits, or remove it, to give it to the "
                                "service";
    const std::string inInstallFolder = "is an empty file in the install folder that the service "
                                        "did not make as this log; remove it to give it to the "
                                        "service";
    struct Case {
        const char* application; // whose log path is set
        std::string path;
        std::string why;              // empty: the log is there
        const char* access = "0:600"; // of the log taken
    } cases[] = {
        {"NerioService", scratch / "ops/localtime",
         "is a symbolic link, not a file of the service's own"},
        {"NerioService", scratch / "ops/nobody.log",
         "belongs to another account, not a file of the service's own"},
        {"NerioService", scratch / "ops/linked.log",
         "is a file with 2 names, not a file of the service's own"},
        {"NerioService", scratch / "etc/passwd",
         "lies in a folder of the system's own: " + etc + " is the system folder " + etc},
        {"NerioService", scratch / "etc/ssl/new/service.log",
         "lies in a folder of the system's own: \"" + scratch / "etc/ssl/new" +
             "\" lies in the system folder " + etc},
        {"Nerio", scratch / "etc/passwd",
         "lies in a folder of the system's own: " + etc + " is the system folder " + etc},
        {"Nerio", scratch / "ops/nobody.log",
         "belongs to another account, not a file of the service's own"},
        {"NerioService", scratch / "ops/root.log", madeBefore},
        {"Nerio", scratch / "ops/root.log", madeBefore},
        {"Nerio", scratch / "ops/wrapper.log",
         "is a file the service made for another use, not as this log; give each log a path of its "
         "own"},
        {"NerioService", scratch / "ops/group-writable.log", othersMayWrite},
        {"Nerio", scratch / "ops/program.log", program},
        {"NerioService", scratch / "ops/set-user.log", program},
        {"NerioService", scratch / "ops/empty-linked.log",
         "is a file with 2 names, not a file of the service's own"},
        {"Nerio", scratch / "ops/empty-nobody.log",
         "belongs to another account, not a file of the service's own"},
        {"NerioService", scratch / "etc/empty.conf",
         "lies in a folder of the system's own: " + etc + " is the system folder " + etc},
        {"NerioService", install_ / "Nerio/service-app/lib/empty.js", inInstallFolder},
        {"Nerio", install_ / "NerioCommonState.db", inInstallFolder},
        {"Nerio", install_ / "Nerio/service-app/lib/app.log", ""},
        {"NerioService", scratch / "ops/new.log", ""},
        {"NerioService", scratch / "var/log/service.log", ""},
        {"Nerio", scratch / "var/log/nerio/app.log", ""},
        {"NerioService", scratch / "ops/installed.log", ""},
        {"Nerio", scratch / "var/log/nerio/installed.log", ""},
        {"NerioService", scratch / "ops/readable.log", "", "0:640"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetSetting("NerioService", "Logging", "LogPath", "");
        SetSetting("Nerio", "Logging", "LogPath", "");
        SetSetting(c.application, "Logging", "LogPath", c.path);
        std::filesystem::remove(WrapperLogPath());
        std::filesystem::remove(root_ / "eventlog/Application.log");
        const std::vector<std::string> before = state();
        const bool inInstall = c.path.starts_with(install_.Path());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(RunInConsole());
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string log = FileText(WrapperLogPath());
        const std::string events = FileText(root_ / "eventlog/Application.log");
        if (!c.why.empty()) {
            EXPECT_EQ(state(), before);
            if (inInstall) { // left empty and unmarked
                EXPECT_EQ(FileText(c.path), "");
                const win32::HANDLE entry = win32::OpenEntryW(nullptr, c.path.c_str());
                for (const char* mark : {"NerioService.log", "Nerio.log"})
                    EXPECT_EQ(win32::ClaimOfFile(entry, mark), win32::FileClaim::Claimable);
                win32::CloseHandle(entry);
            }
            const std::string line = "[Nerio] The log path \"" + c.path + "\" " + c.why + "; ";
            EXPECT_EQ(Count(log, " -- " + line), 1u) << log;
            EXPECT_EQ(Count(console, "\n" + line), 1u) << console;
            EXPECT_EQ(Count(events, " ZELNerio 0x80000001 "), 1u) << events;
            EXPECT_EQ(Count(events, line), 1u) << events;
            continue;
        }
        EXPECT_EQ(OwnerAndMode(c.path), c.access);
        const char* mark = std::string(c.application) == "Nerio" ? "Nerio.log" : "NerioService.log";
        const win32::HANDLE entry = win32::OpenEntryW(nullptr, c.path.c_str());
        EXPECT_EQ(win32::ClaimOfFile(entry, mark), win32::FileClaim::Own);
        win32::CloseHandle(entry);
        EXPECT_EQ(Count(log, "The log path"), 0u) << log;
        EXPECT_EQ(Count(console, "The log path"), 0u) << console;
        if (std::string(c.application) == "NerioService") {
            EXPECT_EQ(Count(FileText(c.path), bannerLine), 1u);
        }
        std::filesystem::remove(c.path);
    }
}

// Both log paths naming one file, new or made empty beforehand: the wrapper log, made first, takes
// it; the application log, which finds it empty and claimable all the same, leaves it to the
// wrapper log's lines alone and goes to its default, with a line.
TEST_F(ServiceBody, TwoLogPathsNamingOneFileLeaveItToTheFirstLog) {
    TemporaryDirectory scratch;
    std::ofstream{scratch / "installed.log"};
    ASSERT_EQ(::chmod((scratch / "installed.log").c_str(), 0600), 0);
    for (const std::string& path : {scratch / "new.log", scratch / "installed.log"}) {
        SCOPED_TRACE(path);
        SetSetting("NerioService", "Logging", "LogPath", path);
        SetSetting("Nerio", "Logging", "LogPath", path);
        std::filesystem::remove(root_ / "eventlog/Application.log");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(RunInConsole());
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string line = "[Nerio] The log path \"" + path +
                                 "\" is a file the service made for another use, not as this log; "
                                 "give each log a path of its own; the log is \"";
        const std::string log = FileText(path);
        EXPECT_EQ(Count(log, bannerLine), 1u) << log;
        EXPECT_EQ(Count(log, " -- " + line), 1u) << log;
        EXPECT_EQ(Count(console, "\n" + line), 1u) << console;
        EXPECT_EQ(Count(FileText(root_ / "eventlog/Application.log"), line), 1u);
        EXPECT_TRUE(std::filesystem::exists(install_ / "Nerio/logs/service-app.log"));
        const win32::HANDLE entry = win32::OpenEntryW(nullptr, path.c_str());
        EXPECT_EQ(win32::ClaimOfFile(entry, "NerioService.log"), win32::FileClaim::Own);
        EXPECT_EQ(win32::ClaimOfFile(entry, "Nerio.log"), win32::FileClaim::OtherMark);
        win32::CloseHandle(entry);
        std::filesystem::remove(install_ / "Nerio/logs/service-app.log");
    }
}

// A folder of the log path that is missing when the path is checked and a link into a system tree
// when the writer makes it: the writer makes its folders with no link followed, so nothing is
// made through the link. A link where the last folder goes gives way to that folder; a link on
// the way fails the setting, with a line.
TEST_F(ServiceBody, ALogFolderThatBecomesALinkWhileItIsMadeLeadsNowhere) {
    struct Case {
        const char* path;
        bool taken;
    } cases[] = {{"ops/new/passwd", true}, {"ops/new/deeper/passwd", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TemporaryDirectory scratch;
        for (const char* folder : {"etc", "ops"})
            ASSERT_EQ(::mkdir((scratch / folder).c_str(), 0755), 0) << folder;
        std::ofstream(scratch / "etc/passwd") << "root:x:0:0";
        ASSERT_EQ(::chmod((scratch / "etc/passwd").c_str(), 0644), 0);
        testing_support::LockDownGuardForTest guard({{scratch / "etc", GuardedReach::WholeTree}});
        SetSetting("NerioService", "Logging", "LogPath", scratch / c.path);
        std::filesystem::remove(WrapperLogPath());
        win32::RunBeforeNextCall("OpenFolderBelowW", [&] {
            ASSERT_EQ(::symlink((scratch / "etc").c_str(), (scratch / "ops/new").c_str()), 0);
        });
        EXPECT_FALSE(RunInConsole());
        win32::ClearInjectedFailures();
        EXPECT_EQ(FileText(scratch / "etc/passwd"), "root:x:0:0");
        EXPECT_EQ(OwnerAndMode(scratch / "etc/passwd"), "0:644");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "etc"),
                                std::filesystem::directory_iterator()),
                  1);
        if (c.taken) {
            EXPECT_TRUE(std::filesystem::is_directory(
                std::filesystem::symlink_status(scratch / "ops/new")));
            EXPECT_EQ(Count(FileText(scratch / c.path), bannerLine), 1u);
            EXPECT_FALSE(std::filesystem::exists(WrapperLogPath()));
            continue;
        }
        const std::string log = FileText(WrapperLogPath());
        EXPECT_EQ(Count(log, " -- [Nerio] The log path \"" + scratch / c.path +
                                 "\" cannot be used as a file: "),
                  1u)
            << log;
    }
}

// A log path naming a new file in an operator's folder, or below the system's log folder, is the
// service's from then on: across starts and rotations it is taken with no line, and every file
// of it, the backups too, is made owner-only and carries its log's mark. A readers' group an
// operator gives a log later is kept.
TEST_F(ServiceBody, ALogFileTheServiceMadeStaysItsOwnAcrossStartsAndRotations) {
    TemporaryDirectory scratch;
    for (const char* folder : {"ops", "var", "var/log", "var/log/nerio"})
        ASSERT_EQ(::mkdir((scratch / folder).c_str(), 0755), 0) << folder;
    testing_support::LockDownGuardForTest guard(
        {{scratch / "var", GuardedReach::ItselfAndChildren}});
    const std::string wrapper = scratch / "ops/new/service.log";
    const std::string application = scratch / "var/log/nerio/app.log";
    SetSetting("NerioService", "Logging", "LogPath", wrapper);
    SetSetting("Nerio", "Logging", "LogPath", application);
    SetSetting("NerioService", "Logging", "LogMaxSize", "10");
    for (int start = 0; start < 3; ++start)
        EXPECT_FALSE(RunInConsole());
    ASSERT_EQ(::chown(application.c_str(), 0, 4), 0);
    ASSERT_EQ(::chmod(application.c_str(), 0640), 0);
    EXPECT_FALSE(RunInConsole());
    EXPECT_FALSE(std::filesystem::exists(WrapperLogPath()));
    struct stat granted {};
    ASSERT_EQ(::stat(application.c_str(), &granted), 0);
    EXPECT_EQ(granted.st_gid, 4u);
    std::string lines;
    for (const std::string& file : {wrapper, wrapper + ".0", wrapper + ".1", application}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(OwnerAndMode(file), file == application ? "0:640" : "0:600");
        const char* mark = file == application ? "Nerio.log" : "NerioService.log";
        const win32::HANDLE entry = win32::OpenEntryW(nullptr, file.c_str());
        EXPECT_EQ(win32::ClaimOfFile(entry, mark), win32::FileClaim::Own);
        win32::CloseHandle(entry);
        if (file != application)
            lines += FileText(file);
    }
    EXPECT_EQ(Count(lines, "The log path"), 0u) << lines;
    EXPECT_GE(Count(lines, bannerLine), 2u) << lines;
}

// Between two batches a rotation moved the wrapper log away, and another account made a file of
// its own at the log's name in the shared folder (writable by all, sticky, as /tmp). The batch,
// and every later one, goes to the default log, which says so first; that file is left as it is.
TEST_F(ServiceBody, AFileAnotherAccountMakesAtTheLogsNameAfterARotationTakesNoLine) {
    TemporaryDirectory scratch;
    const std::string shared = scratch / "stmp";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string log = shared + "/n.log";
    SetSetting("NerioService", "Logging", "LogPath", log);
    SetSetting("NerioService", "Logging", "LogMaxSize", "10");
    EXPECT_FALSE(RunInConsole()); // the log's first file, over its limit by now
    const std::string planted = "nobody's own\n";
    // The start opens the log once; the batch after the rotation opens it again.
    win32::RunBeforeNextCall("OpenOwnFileInFolderW", [&] {
        win32::RunBeforeNextCall("OpenOwnFileInFolderW", [&] {
            std::ofstream(log) << planted;
            ::chmod(log.c_str(), 0666);
            ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
        });
    });
    EXPECT_FALSE(RunInConsole());
    win32::ClearInjectedFailures();
    EXPECT_EQ(FileText(log), planted);
    EXPECT_EQ(OwnerAndMode(log), "65534:666");
    EXPECT_EQ(Count(FileText(log + ".0"), bannerLine), 1u);
    const std::string fallback = FileText(WrapperLogPath());
    EXPECT_EQ(Count(fallback, "[Nerio] The log path \"" + log +
                                  "\" belongs to another account, not a file of the service's "
                                  "own; the log is \"" +
                                  install_.Path() + "\\service-wrapper.log\"\r\n"),
              1u)
        << fallback;
    EXPECT_EQ(fallback.find("[Nerio] The log path"), fallback.find(" -- ") + 4) << fallback;
    EXPECT_EQ(Count(fallback, bannerLine), 1u) << fallback;
}

// What the log writer tells of its file reaches the wrapper log: a backup's name another account
// holds, which the rotation passes over (in the event log too: a small log soon rotates that line
// away), and lines a full disk cost, once they can be written.
TEST_F(ServiceBody, TheWrapperLogTellsOfBackupNamesPassedOverAndOfLinesLost) {
    TemporaryDirectory scratch;
    const std::string shared = scratch / "stmp";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string log = shared + "/n.log";
    std::ofstream(log + ".0") << "nobody's own\n";
    ASSERT_EQ(::chown((log + ".0").c_str(), 65534, 65534), 0);
    SetSetting("NerioService", "Logging", "LogPath", log);
    SetSetting("NerioService", "Logging", "LogMaxSize", "10");
    EXPECT_FALSE(RunInConsole());
    // The first write of the next run meets a full disk.
    win32::FailNextCall("WriteFile", win32::ERROR_DISK_FULL);
    EXPECT_FALSE(RunInConsole());
    win32::ClearInjectedFailures();
    EXPECT_EQ(FileText(log + ".0"), "nobody's own\n");
    EXPECT_EQ(OwnerAndMode(log + ".0"), "65534:644");
    const std::string text = FileText(log);
    EXPECT_EQ(Count(text, " -- [Nerio] The name \"" + log +
                              ".0\" holds what the service did not make as a backup of its log; "
                              "the log's backups pass it over\r\n"),
              1u)
        << text;
    const std::string events = FileText(root_ / "eventlog/Application.log");
    EXPECT_EQ(Count(events, "[Nerio] The name \"" + log + ".0\" holds what the service"), 1u)
        << events;
    EXPECT_EQ(Count(text, " lines of the log \"" + log +
                              "\" could not be written and are lost: File error "
                              "\"class DiskFullError\""),
              1u)
        << text;
    EXPECT_EQ(text.find(" -- [Nerio] "), text.find(" -- ")) << "the notice comes first";
    EXPECT_EQ(Count(text, "There is not enough space on the disk."), 1u) << text;
    EXPECT_EQ(Count(FileText(log + ".1"), bannerLine), 1u);
    EXPECT_FALSE(std::filesystem::exists(WrapperLogPath()));
}

// A rotation that keeps failing (an append-only log, a mount on it) is told once, in the log and
// in the event log, as the log grows beyond its limit.
TEST_F(ServiceBody, ALogThatCannotBeRotatedSaysSoOnce) {
    TemporaryDirectory scratch;
    const std::string log = scratch / "n.log";
    SetSetting("NerioService", "Logging", "LogPath", log);
    SetSetting("NerioService", "Logging", "LogMaxSize", "10");
    EXPECT_FALSE(RunInConsole());
    win32::FailNextCall("MoveFileInFolderW", win32::ERROR_ACCESS_DENIED, 1000);
    EXPECT_FALSE(RunInConsole());
    win32::ClearInjectedFailures();
    const std::string line = "[Nerio] The log \"" + log +
                             "\" is over its size limit and could not be rotated; it grows beyond "
                             "the limit while the rotation fails: File error ";
    const std::string text = FileText(log);
    EXPECT_EQ(Count(text, bannerLine), 2u) << text;
    EXPECT_EQ(Count(text, " -- " + line), 1u) << text;
    EXPECT_EQ(Count(text, "Access is denied."), 1u) << text;
    EXPECT_EQ(Count(FileText(root_ / "eventlog/Application.log"), line), 1u);
    EXPECT_FALSE(std::filesystem::exists(log + ".0"));
}

// Another account's link on the way to a log file or to the install folder refuses the setting
// with a line that names the link and its owner, and nothing is made or changed through it. A way
// through root's links is followed.
TEST_F(ServiceBody, NoSettingIsFollowedThroughAnotherAccountsLink) {
    TemporaryDirectory scratch;
    const std::string shared = scratch / "stmp";
    const std::string elsewhere = scratch / "home-daemon";
    for (const std::string& folder : {shared, elsewhere})
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (shared + "/nerio").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/nerio").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::symlink(install_.Path().c_str(), (scratch / "root-link").c_str()), 0);
    const std::string passes = "passes through the link \"" + shared +
                               "/nerio\" of the account nobody, which the service does not follow";

    SetSetting("NerioService", "Logging", "LogPath", shared + "/nerio/logs/service.log");
    EXPECT_FALSE(RunInConsole());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    std::string log = FileText(WrapperLogPath());
    EXPECT_EQ(Count(log, " -- [Nerio] The log path \"" + shared + "/nerio/logs/service.log\" " +
                             passes + "; the log is \""),
              1u)
        << log;

    SetSetting("NerioService", "Logging", "LogPath", scratch / "root-link/through.log");
    EXPECT_FALSE(RunInConsole());
    EXPECT_EQ(Count(FileText(install_ / "through.log"), bannerLine), 1u);

    SetSetting("NerioService", "Logging", "LogPath", scratch / "service.log");
    SetDirectorySetting("Nerio", shared + "/nerio/install");
    EXPECT_FALSE(RunInConsole());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    log = FileText(scratch / "service.log");
    EXPECT_EQ(Count(log, " -- [Nerio] The service cannot use its install folder: \"" + shared +
                             "/nerio/install\" " + passes + "\r\n"),
              1u)
        << log;
}

// An install folder the service may not lock down is never written to: the start stops with a
// line in the log the setting names, and in the event log.
TEST_F(ServiceBody, AnInstallFolderTheGuardRefusesStopsTheStartBeforeAnythingIsWritten) {
    const std::string install = install_ / "system";
    ASSERT_EQ(::mkdir(install.c_str(), 0755), 0);
    SetDirectorySetting("Nerio", install);
    testing_support::LockDownGuardForTest guard({install});
    const std::string line = "[Nerio] The service cannot use its install folder: \"" + install +
                             "\" is the system folder \"" + install + "\"";
    struct Case {
        bool logPathSet;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logPathSet);
        TemporaryDirectory elsewhere;
        SetSetting("NerioService", "Logging", "LogPath",
                   c.logPathSet ? elsewhere / "service.log" : "");
        std::filesystem::remove(root_ / "eventlog/Application.log");
        EXPECT_FALSE(RunInConsole());
        EXPECT_TRUE(std::filesystem::is_empty(install));
        EXPECT_EQ(OwnerAndMode(install), "0:755");
        EXPECT_EQ(Count(FileText(root_ / "eventlog/Application.log"), line), 1u);
        if (c.logPathSet) {
            const std::string log = FileText(elsewhere / "service.log");
            EXPECT_EQ(Count(log, " -- " + line + "\r\n"), 1u) << log;
            EXPECT_EQ(Count(log, bannerLine), 0u) << log;
        }
    }
}

TEST_F(ServiceBody, UnderADebuggerTheDebuggerWritersAreAddedOncePerProcess) {
    const testing_support::TracedRun run = testing_support::RunTracedChild([] {
        RunNerioService();
        RunNerioService();
        return 0;
    });
    if (!run.permitted)
        GTEST_SKIP() << "tracing is not permitted here";
    ASSERT_EQ(run.exitCode, 0);
    // Each run's banner once: one debugger writer for "critical", however many runs.
    EXPECT_EQ(Count(run.standardError, std::string(" -- ") + bannerLine + "\n"), 2u)
        << run.standardError;
    EXPECT_EQ(Count(FileText(WrapperLogPath()), bannerLine), 2u);
}

// The stop event is never reset, so the stop callback is proven in a process of its own.
TEST(NerioServiceDeathTest, TheStopCallbackLogsAndSetsTheStopEventForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecordedLog log;
            const bool setBefore = GlobalStopEvent.Wait(0);
            OnServiceStop();
            OnServiceStop();
            for (const std::string& line : log.Lines())
                std::cerr << line << "|";
            std::exit(!setBefore && GlobalStopEvent.Wait(0) && GlobalStopEvent.Wait(0) ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "^critical: Nerio received stop request\\|critical: Nerio received stop request\\|$");
}

} // namespace
