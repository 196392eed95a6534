#include "platform/CNTService.h"

#include "support/CapturedStandardError.h"
#include "support/KilledAtFileChange.h"
#include "support/RegistryValues.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "support/TracedChild.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/SystemMessages.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
using win32::HKEY_LOCAL_MACHINE;

constexpr std::u16string_view applicationLog =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
constexpr std::u16string_view sourceKey =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ZELTestService";

// Records which action the switches chose instead of carrying it out.
class SwitchProbe : public CNTService {
public:
    SwitchProbe() : CNTService(u"ZELTestService", u"Test Service") {}
    void Run(int, const char16_t* const*) override {}
    void Stop() override {}
    bool RunUnderServiceManager() override { return Choose("manager"); }
    bool Install() override { return Choose("install"); }
    bool Remove() override { return Choose("remove"); }
    bool StopInstalledService() override { return Choose("stop"); }
    bool StartInstalledService() override { return Choose("start"); }
    bool Debug(int, const char16_t* const*) override { return Choose("debug"); }

    std::string chosen;

private:
    bool Choose(const char* action) {
        chosen = action;
        return true;
    }
};

std::string Text(const char16_t* text) {
    return text ? std::string(text, text + std::u16string_view(text).size()) : "(none)";
}

std::string Choose(SwitchProbe& probe, std::vector<const char16_t*> arguments) {
    arguments.insert(arguments.begin(), u"service");
    EXPECT_TRUE(probe.ProcessCommandLine(static_cast<int>(arguments.size()), arguments.data()));
    return probe.chosen;
}

std::vector<std::string> EventLines(const std::string& root) {
    std::ifstream log(root + "/eventlog/Application.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line.substr(21)); // without the time
    return lines;
}

Bytes MultiString(std::vector<std::u16string> entries, bool closed = true) {
    std::u16string units;
    for (const std::u16string& entry : entries)
        units.append(entry).push_back(u'\0');
    if (closed)
        units.push_back(u'\0');
    return Utf16Data(units, false);
}

TEST(CNTService, SwitchesChooseTheAction) {
    struct Case {
        std::vector<const char16_t*> arguments;
        const char* action;
        const char* account;
        const char* password;
    } cases[] = {
        {{}, "manager", "(none)", "(none)"},
        {{u"-i"}, "install", "(none)", "(none)"},
        {{u"-u"}, "remove", "(none)", "(none)"},
        {{u"-e"}, "stop", "(none)", "(none)"},
        {{u"-s"}, "start", "(none)", "(none)"},
        // A later action replaces an earlier one.
        {{u"-i", u"-s"}, "start", "(none)", "(none)"},
        {{u"-s", u"-i"}, "install", "(none)", "(none)"},
        // -d anywhere runs in the console.
        {{u"-i", u"-d", u"-s"}, "debug", "(none)", "(none)"},
        {{u"-d", u"-u"}, "debug", "(none)", "(none)"},
        // -l and -p take the next argument, switch or not.
        {{u"-l", u"-i"}, "manager", "-i", "(none)"},
        {{u"-i", u"-l", u"admin", u"-p", u"secret"}, "install", "admin", "secret"},
        {{u"-p", u"-d"}, "manager", "(none)", "-d"},
        // A trailing -l has nothing to take.
        {{u"-i", u"-l"}, "install", "(none)", "(none)"},
        // Only two-character arguments starting with '-' are switches.
        {{u"-in"}, "manager", "(none)", "(none)"},
        {{u"/i"}, "manager", "(none)", "(none)"},
        {{u"--"}, "manager", "(none)", "(none)"},
        {{u"-"}, "manager", "(none)", "(none)"},
        {{u"-x", u"install"}, "manager", "(none)", "(none)"},
    };
    for (const Case& c : cases) {
        SwitchProbe probe;
        std::string trace;
        for (const char16_t* argument : c.arguments)
            trace += Text(argument) + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(Choose(probe, c.arguments), c.action);
        EXPECT_EQ(Text(probe.AccountName()), c.account);
        EXPECT_EQ(Text(probe.Password()), c.password);
        EXPECT_EQ(probe.IsDebugging(), std::string(c.action) == "debug");
    }
}

TEST(CNTService, UnderADebuggerEveryActionRunsInTheConsole) {
    const TracedRun run = RunTracedChild([] {
        SwitchProbe probe;
        return Choose(probe, {u"-i"}) == "debug" && probe.IsDebugging() ? 0 : 1;
    });
    if (!run.permitted)
        GTEST_SKIP() << "this machine does not allow tracing";
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
}

TEST(CNTService, ErrorTextsFitTheBufferOrAreEmpty) {
    const std::string missing = "The specified service does not exist as an installed service.";
    struct Case {
        std::uint32_t code;
        std::size_t units;
        std::string text;
    } cases[] = {
        {win32::ERROR_SERVICE_DOES_NOT_EXIST, 255, missing},
        {win32::ERROR_SERVICE_DOES_NOT_EXIST, missing.size() + 16, missing},
        {win32::ERROR_SERVICE_DOES_NOT_EXIST, missing.size() + 15, ""},
        {0x12345, 255, ""},
    };
    for (const Case& c : cases) {
        win32::SetLastError(c.code);
        EXPECT_EQ(FormatLastErrorText(c.units).View(), c.text) << c.code << " " << c.units;
    }
}

TEST(CNTService, TheEventSourceJoinsAndLeavesTheSourcesList) {
    struct Case {
        const char* name;
        std::optional<Bytes> before;
        Bytes registered;
        Bytes unregistered;
    } cases[] = {
        {"no list", std::nullopt, MultiString({u"ZELTestService"}), MultiString({})},
        {"others", MultiString({u"A", u"B"}), MultiString({u"A", u"B", u"ZELTestService"}),
         MultiString({u"A", u"B"})},
        {"already there", MultiString({u"A", u"ZELTestService", u"B"}),
         MultiString({u"A", u"ZELTestService", u"B"}), MultiString({u"A", u"B"})},
        {"twice", MultiString({u"ZELTestService", u"A", u"ZELTestService"}),
         MultiString({u"ZELTestService", u"A", u"ZELTestService"}), MultiString({u"A"})},
        // Names compare exactly.
        {"another case", MultiString({u"zeltestservice"}),
         MultiString({u"zeltestservice", u"ZELTestService"}), MultiString({u"zeltestservice"})},
        {"an unclosed list", MultiString({u"A"}, false), MultiString({u"A", u"ZELTestService"}),
         MultiString({u"A"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporarySystemRoot root;
        if (c.before)
            WriteRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources", win32::REG_MULTI_SZ,
                          *c.before);
        SwitchProbe service;
        EXPECT_TRUE(service.RegisterEventLogSource(u"/opt/tavrin/zel-nerio/nerio-service", 7));
        EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources"),
                  (RawValue{win32::REG_MULTI_SZ, c.registered}));
        EXPECT_EQ(
            ReadRawValue(HKEY_LOCAL_MACHINE, sourceKey, u"EventMessageFile"),
            (RawValue{win32::REG_EXPAND_SZ, Utf16Data(u"/opt/tavrin/zel-nerio/nerio-service")}));
        EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, sourceKey, u"TypesSupported"),
                  (RawValue{win32::REG_DWORD, {7, 0, 0, 0}}));
        service.UnregisterEventLogSource();
        EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, sourceKey));
        EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources"),
                  (RawValue{win32::REG_MULTI_SZ, c.unregistered}));
    }
}

TEST(CNTService, EventsCarryTheServiceNameTheAccountAndAnIdentifierByType) {
    TemporarySystemRoot root;
    SwitchProbe service;
    struct Case {
        std::uint16_t type;
        std::uint32_t id;
        const char* line;
    } cases[] = {
        {win32::EVENTLOG_ERROR_TYPE, CNTService::DefaultEventId,
         "Error ZELTestService 0xC0000002 S-1-5-18 text"},
        {win32::EVENTLOG_WARNING_TYPE, CNTService::DefaultEventId,
         "Warning ZELTestService 0x80000001 S-1-5-18 text"},
        {win32::EVENTLOG_INFORMATION_TYPE, CNTService::DefaultEventId,
         "Information ZELTestService 0x40000000 S-1-5-18 text"},
        {win32::EVENTLOG_ERROR_TYPE, 5, "Error ZELTestService 0x00000005 S-1-5-18 text"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        win32::SetLastError(c.id);
        service.LogEvent("text", c.type, c.id);
        EXPECT_EQ(service.LastError(), c.id);
        expected.push_back(c.line);
    }
    EXPECT_EQ(EventLines(root.Path()), expected);
}

TEST(CNTService, OutsideTheServiceManagerItLogsWhyAndFails) {
    TemporarySystemRoot root;
    class Service : public CNTService {
    public:
        Service() : CNTService(u"ZELTestService") {}
        void Run(int, const char16_t* const*) override { ran = true; }
        void Stop() override {}
        bool ran = false;
    } service;
    const char16_t* arguments[] = {u"service"};
    CapturedStandardError errors;
    EXPECT_FALSE(service.ProcessCommandLine(1, arguments));
    // Only a person runs the program outside the service manager: the console says it too.
    EXPECT_EQ(errors.Text(), "The service process could not connect to the service controller.\n");
    EXPECT_FALSE(service.ran);
    EXPECT_EQ(EventLines(root.Path()),
              std::vector<std::string>{"Error ZELTestService 0xC0000002 S-1-5-18 The service "
                                       "process could not connect to the service controller."});
}

// The service that the tables below install and remove; its image is this test program, which
// never runs as it. Under the service manager it removes itself, as "-u" does while it runs, and
// stops.
class MarkingService : public CNTService {
public:
    MarkingService() : CNTService(u"ZELTestService", u"Test Service") {}
    void Run(int, const char16_t* const*) override {
        const win32::SC_HANDLE manager =
            win32::OpenSCManagerW(nullptr, nullptr, win32::SC_MANAGER_ALL_ACCESS);
        const win32::SC_HANDLE service =
            win32::OpenServiceW(manager, u"ZELTestService", win32::SERVICE_ALL_ACCESS);
        // What "-u" does from another process: the event source goes once the service is
        // deleted.
        if (win32::DeleteService(service))
            UnregisterEventLogSource();
        win32::CloseServiceHandle(service);
        win32::CloseServiceHandle(manager);
    }
    void Stop() override {}

    // The console lines of the actions go nowhere.
    bool Quietly(bool (CNTService::*action)()) { return Printing(action).first; }

    // Whether the action succeeded, and the console lines it printed.
    std::pair<bool, std::string> Printing(bool (CNTService::*action)()) {
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        std::FILE* printed = std::tmpfile();
        ::dup2(::fileno(printed), STDOUT_FILENO);
        const bool done = (this->*action)();
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        std::rewind(printed);
        std::string text;
        for (int byte; (byte = std::fgetc(printed)) != EOF;)
            text.push_back(static_cast<char>(byte));
        std::fclose(printed);
        return {done, text};
    }
};

std::vector<std::u16string> SubKeyNames(std::u16string_view path) {
    std::vector<std::u16string> names;
    win32::HKEY key = nullptr;
    if (win32::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, win32::KEY_READ, &key) ==
        win32::ERROR_SUCCESS) {
        EXPECT_EQ(win32::RegListSubKeyNamesW(key, names), win32::ERROR_SUCCESS);
        win32::RegCloseKey(key);
    }
    return names;
}

// A test service's machine where systemd seems to run, its units in a folder of the test's own.
class InstalledService : public ::testing::Test {
protected:
    InstalledService() {
        std::filesystem::create_directories(host_ + "/run/systemd/system");
        setenv("ZEL_SYSTEMD_ROOT", host_.c_str(), 1);
    }
    ~InstalledService() override { unsetenv("ZEL_SYSTEMD_ROOT"); }

    struct Parts {
        bool record = false;
        bool marked = false;
        bool unit = false;
        bool source = false;
        bool listed = false; // in "Sources"
    };

    // What is there of the service; each part that is there must be whole.
    Parts Inspect() const {
        Parts parts;
        parts.record = RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey);
        if (parts.record) {
            for (std::u16string_view value :
                 {u"Type", u"Start", u"ErrorControl", u"ImagePath", u"DisplayName", u"ObjectName"})
                EXPECT_TRUE(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, value))
                    << "the record has no " << std::string(value.begin(), value.end());
            parts.marked = ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"DeleteFlag").has_value();
        }
        const bool unitFile = std::filesystem::exists(unit_);
        const bool unitLink = std::filesystem::is_symlink(link_);
        parts.unit = unitFile || unitLink;
        // The record of a service that starts at boot has its unit, until it is marked.
        if (parts.record && !parts.marked) {
            EXPECT_TRUE(unitFile && unitLink);
        }
        parts.source = RegistryKeyPresent(HKEY_LOCAL_MACHINE, sourceKey);
        if (parts.source) {
            EXPECT_TRUE(ReadRawValue(HKEY_LOCAL_MACHINE, sourceKey, u"EventMessageFile"));
            EXPECT_TRUE(ReadRawValue(HKEY_LOCAL_MACHINE, sourceKey, u"TypesSupported"));
        }
        const std::optional<RawValue> sources =
            ReadRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources");
        parts.listed = sources && sources->data == MultiString({u"ZELTestService"});
        return parts;
    }

    // The same as text, for a child process: which parts are there, each whole or not.
    std::string PartsText() const {
        std::string text;
        if (RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey)) {
            bool whole = true;
            for (std::u16string_view value :
                 {u"Type", u"Start", u"ErrorControl", u"ImagePath", u"DisplayName", u"ObjectName"})
                whole = whole && ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, value);
            text += whole ? "record " : "part of a record ";
        }
        const bool unitFile = std::filesystem::exists(unit_);
        const bool unitLink = std::filesystem::is_symlink(link_);
        if (unitFile || unitLink)
            text += unitFile && unitLink ? "unit " : "part of a unit ";
        if (RegistryKeyPresent(HKEY_LOCAL_MACHINE, sourceKey))
            text += ReadRawValue(HKEY_LOCAL_MACHINE, sourceKey, u"EventMessageFile") &&
                            ReadRawValue(HKEY_LOCAL_MACHINE, sourceKey, u"TypesSupported")
                        ? "source "
                        : "part of a source ";
        const std::optional<RawValue> sources =
            ReadRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources");
        if (sources && sources->data == MultiString({u"ZELTestService"}))
            text += "listed ";
        else if (sources && sources->data != MultiString({}))
            text += "another list ";
        for (const std::u16string& name : SubKeyNames(applicationLog))
            if (name != u"ZELTestService")
                text += "a stray source key ";
        return text.empty() ? "nothing" : text.substr(0, text.size() - 1);
    }

    void ExpectNothingLeft() const {
        EXPECT_EQ(SubKeyNames(u"SYSTEM\\CurrentControlSet\\Services"),
                  std::vector<std::u16string>{u"EventLog"});
        EXPECT_EQ(SubKeyNames(applicationLog), std::vector<std::u16string>{});
        EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources"),
                  (RawValue{win32::REG_MULTI_SZ, MultiString({})}));
        EXPECT_FALSE(std::filesystem::exists(unit_) || std::filesystem::is_symlink(link_));
        EXPECT_FALSE(std::filesystem::exists(root_ / "services/ZELTESTSERVICE"));
    }

    static constexpr std::u16string_view recordKey =
        u"SYSTEM\\CurrentControlSet\\Services\\ZELTestService";
    TemporarySystemRoot root_;
    const std::string host_ = root_ / "host";
    const std::string unit_ = host_ + "/etc/systemd/system/zel-zeltestservice.service";
    const std::string link_ =
        host_ + "/etc/systemd/system/multi-user.target.wants/zel-zeltestservice.service";
};

// "-i", "-u" and the service's own removal once marked for deletion, each ended (killed, or the
// power gone) at each of its changes on disk: what they leave is whole or gone, and "-i", "-u"
// and "-i" again work on it.
TEST_F(InstalledService, InstallAndRemovalEndedAtAnyStepLeaveTheServiceWholeOrGone) {
    MarkingService service;
    const auto install = [&] { return service.Quietly(&CNTService::Install); };
    const auto remove = [&] { return service.Quietly(&CNTService::Remove); };
    const struct Case {
        const char* what;
        bool installedBefore;
        std::function<int()> body;
    } cases[] = {
        {"-i", false, [&] { return service.Install() ? 0 : 1; }},
        {"-u", true, [&] { return service.Remove() ? 0 : 1; }},
        {"the service's own removal", true,
         [&] {
             // Started as at boot: it runs, marks itself, stops and goes.
             setenv("ZEL_SERVICE_NAME", "ZELTestService", 1);
             return service.RunUnderServiceManager() ? 0 : 1;
         }},
    };
    // The keys, folders and files that every service shares are there from the first install
    // on: each run below makes the same changes.
    ASSERT_TRUE(install());
    ASSERT_TRUE(remove());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each step starts from what the one before left: installed or not, as the action needs.
        const auto prepare = [&] { return !c.installedBefore || install(); };
        ASSERT_TRUE(prepare());
        const FileChangeRun whole = RunKilledAtFileChange(c.body, 0);
        if (!whole.permitted)
            GTEST_SKIP() << "this machine does not allow tracing";
        ASSERT_EQ(whole.exitCode, 0);
        ASSERT_EQ(remove(), !c.installedBefore);
        ExpectNothingLeft();
        ASSERT_TRUE(prepare());
        for (int step = 1; step <= whole.changes; ++step) {
            SCOPED_TRACE("ended before change " + std::to_string(step) + " of " +
                         std::to_string(whole.changes));
            ASSERT_TRUE(RunKilledAtFileChange(c.body, step).killed);
            const Parts left = Inspect();
            // Installed, a second "-i" is refused; a marked service whose process is gone is gone;
            // one whose event source is not whole is completed.
            EXPECT_EQ(install(), !left.record || left.marked || !left.source || !left.listed);
            EXPECT_TRUE(remove());
            ExpectNothingLeft();
            EXPECT_TRUE(install());
            const Parts again = Inspect();
            EXPECT_TRUE(again.record && !again.marked && again.unit && again.source);
            if (!c.installedBefore) {
                EXPECT_TRUE(remove());
            }
        }
        if (c.installedBefore) {
            EXPECT_TRUE(remove());
        }
    }
    ExpectNothingLeft();
}

// "-i" with the registry's disk full but a few pages, as many as each step would take: the
// install is whole and says so, or it says it failed and leaves nothing; with room again, "-i"
// installs the service whole.
TEST_F(InstalledService, AnInstallOnAFullDiskIsWholeOrLeavesNothing) {
    MarkingService service;
    const std::string registry = root_ / "registry";
    std::filesystem::create_directories(registry);
    std::string expected;
    std::string seen;
    bool refused = false;
    bool installed = false;
    for (int pages = 0; pages <= 24; ++pages) {
        const std::optional<std::string> outcome = RunWithSmallFileSystem(registry, 1 << 20, [&] {
            const std::string filler = registry + "/filler";
            FillFileSystem(filler);
            std::filesystem::resize_file(filler, std::filesystem::file_size(filler) -
                                                     static_cast<std::uintmax_t>(pages) * 4096);
            const auto install = [&] {
                const bool done = service.Quietly(&CNTService::Install);
                return (done ? "installed: " : "refused: ") + PartsText();
            };
            std::string text = install();
            std::filesystem::remove(filler);
            text += ", then " + install();
            service.Quietly(&CNTService::Remove);
            return text + ", removed: " + PartsText();
        });
        if (!outcome)
            GTEST_SKIP() << "no mount namespace or tmpfs here";
        const bool done = outcome->starts_with("installed: ");
        (done ? installed : refused) = true;
        const std::string whole = "record unit source listed";
        seen += std::to_string(pages) + " pages: " + *outcome + "\n";
        expected += std::to_string(pages) + " pages: " +
                    (done ? "installed: " + whole + ", then refused: " + whole
                          : "refused: nothing, then installed: " + whole) +
                    ", removed: nothing\n";
    }
    EXPECT_EQ(seen, expected);
    // Both outcomes were met: the disk was full enough, and at last large enough.
    EXPECT_TRUE(refused && installed);
}

// The system's text of `code` without its line end.
std::string SystemText(std::uint32_t code) {
    const std::optional<std::string_view> text = win32::SystemMessageText(code);
    return text ? std::string(text->substr(0, text->size() - 2)) : "";
}

// An action that fails says why in the system's words, whole however long: the registry's
// corruption, met when the "Sources" list every service shares is damaged, and the longest text
// the system has.
TEST_F(InstalledService, AFailedInstallSaysWhyWhole) {
    std::uint32_t longest = 0;
    for (const auto& [first, last] :
         {std::pair<std::uint32_t, std::uint32_t>{0, 0xFFFF}, {0x80090000, 0x8009FFFF}}) {
        for (std::uint32_t code = first; code <= last; ++code) {
            if (SystemText(code).size() > SystemText(longest).size())
                longest = code;
        }
    }
    ASSERT_GT(SystemText(longest).size(), 0u);

    MarkingService service;
    WriteRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources", win32::REG_MULTI_SZ,
                  MultiString({u"A"}));
    const std::filesystem::path sources = root_ / "registry/HKEY_LOCAL_MACHINE/SYSTEM/"
                                                  "CurrentControlSet/Services/EventLog/"
                                                  "Application/=Sources";
    ASSERT_TRUE(std::filesystem::exists(sources));
    std::ofstream(sources, std::ios::binary | std::ios::trunc) << "not a value";
    EXPECT_EQ(service.Printing(&CNTService::Install),
              std::pair(false, "Unable to install Test Service - " +
                                   SystemText(win32::ERROR_REGISTRY_CORRUPT) + "\n"));
    std::filesystem::remove(sources);
    EXPECT_EQ(PartsText(), "nothing");

    win32::FailNextCall("OpenSCManagerW", longest);
    EXPECT_EQ(service.Printing(&CNTService::Install),
              std::pair(false, "OpenSCManager failed - " + SystemText(longest) + "\n"));
    EXPECT_EQ(PartsText(), "nothing");
}

// "-i" ended (killed) at any step after its record is in place and before its event source is
// listed: the next "-i" completes the install and says so, whole; an install that is whole, or
// a record of another program's image, still answers that the service exists.
TEST_F(InstalledService, AnInstallEndedBeforeItsEventSourceIsCompletedByTheNext) {
    MarkingService service;
    const auto install = [&] { return service.Printing(&CNTService::Install); };
    const auto remove = [&] { return service.Quietly(&CNTService::Remove); };
    const std::pair<bool, std::string> installed{true, "Test Service installed.\n"};
    const std::pair<bool, std::string> exists{
        false, "CreateService failed - The specified service already exists.\n"};
    const std::string whole = "record unit source listed";
    const auto body = [&] { return service.Install() ? 0 : 1; };
    // The keys, folders and files that every service shares are there from the first install
    // on: each run below makes the same changes.
    ASSERT_EQ(install(), installed);
    ASSERT_TRUE(remove());
    const FileChangeRun all = RunKilledAtFileChange(body, 0);
    if (!all.permitted)
        GTEST_SKIP() << "this machine does not allow tracing";
    ASSERT_EQ(all.exitCode, 0);
    ASSERT_TRUE(remove());
    std::vector<int> completed;
    std::vector<std::string> leftAt(all.changes + 1);
    for (int step = 1; step <= all.changes; ++step) {
        SCOPED_TRACE("ended before change " + std::to_string(step) + " of " +
                     std::to_string(all.changes));
        ASSERT_TRUE(RunKilledAtFileChange(body, step).killed);
        const std::string left = leftAt[step] = PartsText();
        if (left.starts_with("record unit") && left.find("listed") == std::string::npos) {
            completed.push_back(step);
            const std::size_t events = EventLines(root_.Path()).size();
            EXPECT_EQ(install(), installed) << left;
            EXPECT_EQ(PartsText(), whole) << left;
            EXPECT_EQ(EventLines(root_.Path()).size(), events + 1);
            EXPECT_EQ(install(), exists);
        }
        ASSERT_TRUE(remove() || !left.starts_with("record")) << left;
        ExpectNothingLeft();
    }
    // The steps from the record's rename to the list's write, one after the other; after them
    // the install is whole.
    ASSERT_FALSE(completed.empty());
    EXPECT_EQ(completed.back() - completed.front() + 1, static_cast<int>(completed.size()));
    ASSERT_LT(completed.back(), all.changes);
    for (int step = completed.back() + 1; step <= all.changes; ++step)
        EXPECT_EQ(leftAt[step], whole) << step;

    // The record of another image is no install of this program's to complete.
    ASSERT_EQ(install(), installed);
    const std::optional<RawValue> image = ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"ImagePath");
    ASSERT_TRUE(image);
    WriteRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources", win32::REG_MULTI_SZ,
                  MultiString({}));
    WriteRawValue(HKEY_LOCAL_MACHINE, recordKey, u"ImagePath", win32::REG_EXPAND_SZ,
                  Utf16Data(u"/opt/other/nerio-service"));
    EXPECT_EQ(install(), exists);
    EXPECT_EQ(PartsText(), "record unit source");
    WriteRawValue(HKEY_LOCAL_MACHINE, recordKey, u"ImagePath", image->type, image->data);
    EXPECT_EQ(install(), installed);
    EXPECT_EQ(PartsText(), whole);
    EXPECT_TRUE(remove());
    ExpectNothingLeft();
}

} // namespace
