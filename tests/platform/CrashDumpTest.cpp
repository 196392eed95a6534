#include "platform/CrashDump.h"

#include "foundation/core/DebuggableException.h"
#include "support/ProgramRun.h"
#include "support/RegistryValues.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
using win32::HKEY_CURRENT_USER;
using win32::HKEY_LOCAL_MACHINE;

constexpr std::u16string_view vendorKey = u"Software\\Wow6432Node\\Tavrin";
constexpr std::u16string_view counterKey = u"Software\\Tavrin\\Minidumps";

Bytes Dword(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

void SetVendorValue(std::u16string_view name, std::uint32_t value) {
    WriteRawValue(HKEY_LOCAL_MACHINE, vendorKey, name, win32::REG_DWORD, Dword(value));
}

std::optional<std::uint32_t> Counter(std::u16string_view name) {
    const std::optional<RawValue> value = ReadRawValue(HKEY_CURRENT_USER, counterKey, name);
    if (!value || value->type != win32::REG_DWORD || value->data.size() != 4)
        return std::nullopt;
    const Bytes& data = value->data;
    return data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> DumpsIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".dmp")
            names.insert(entry.path().filename().string());
    }
    return names;
}

class ProbeCondition : public NonDumpableDebuggableException {};
// A marked class that is no std::exception.
struct PlainCondition : NonDumpableException {};

template <class Thrown>
win32::ThrownException Caught(const Thrown& thrown) {
    win32::ThrowRecording recording;
    try {
        throw thrown;
    } catch (...) {
        return win32::CurrentThrownException();
    }
}

// The probe runs as "probe.exe" in a folder of its own under the system root, where dumps of
// the system account go.
class CrashDumps : public ::testing::Test {
protected:
    CrashDumps() {
        std::filesystem::create_directory(folder_);
        std::filesystem::copy_file(ProgramDirectory() + "/crash_dump_probe", probe_);
    }
    ~CrashDumps() override { win32::ClearInjectedFailures(); }

    ProgramRun Probe(std::vector<std::string> arguments, const EnvironmentChanges& changes = {}) {
        return RunProgram(probe_, arguments, changes);
    }

    TemporarySystemRoot root_;
    const std::string folder_ = root_ / "bin";
    const std::string probe_ = folder_ + "/probe.exe";
};

TEST_F(CrashDumps, ByDefaultFiveNamesTakeTurns) {
    ASSERT_EQ(Probe({"dumpable", "6"}).exitCode, 0);
    EXPECT_EQ(DumpsIn(folder_), (std::set<std::string>{"probe_0.dmp", "probe_1.dmp", "probe_2.dmp",
                                                       "probe_3.dmp", "probe_4.dmp"}));
    EXPECT_EQ(Counter(u"probe.exe"), 1u);
    // The sixth dump took the first name again.
    EXPECT_NE(ReadFile(folder_ + "/probe_0.dmp").find("Message: probe failure 5\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(folder_ + "/probe_4.dmp").find("Message: probe failure 4\n"),
              std::string::npos);
}

TEST_F(CrashDumps, SettingsAndExceptionsDecideWhatIsWritten) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> writeMiniDumps;
        std::optional<std::uint32_t> maxDumpFiles;
        std::optional<std::uint32_t> storedCounter;
        const char* kind;
        int count;
        std::set<std::string> dumps;
        std::optional<std::uint32_t> counterAfter;
    } cases[] = {
        {"one unnumbered file",
         std::nullopt,
         1,
         std::nullopt,
         "dumpable",
         2,
         {"probe.dmp"},
         std::nullopt},
        {"no limit",
         std::nullopt,
         0,
         0xFFFFFFFE,
         "dumpable",
         2,
         {"probe_4294967294.dmp", "probe_0.dmp"},
         1},
        {"a limit lowered below the counter",
         std::nullopt,
         3,
         7,
         "dumpable",
         3,
         {"probe_7.dmp", "probe_2.dmp", "probe_0.dmp"},
         1},
        {"dumps switched off", 0, std::nullopt, std::nullopt, "dumpable", 1, {}, std::nullopt},
        {"any other value switches them on", 2, 2, std::nullopt, "dumpable", 1, {"probe_0.dmp"}, 1},
        {"a condition, not a fault",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "non-dumpable",
         1,
         {},
         std::nullopt},
        {"a thrown number",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "number",
         1,
         {"probe_0.dmp"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root_ / "registry");
        for (const std::string& dump : DumpsIn(folder_))
            std::filesystem::remove(folder_ + "/" + dump);
        if (c.writeMiniDumps)
            SetVendorValue(u"WriteMiniDumps", *c.writeMiniDumps);
        if (c.maxDumpFiles)
            SetVendorValue(u"MaxDumpFiles", *c.maxDumpFiles);
        if (c.storedCounter)
            WriteRawValue(HKEY_CURRENT_USER, counterKey, u"probe.exe", win32::REG_DWORD,
                          Dword(*c.storedCounter));
        ASSERT_EQ(Probe({c.kind, std::to_string(c.count)}).exitCode, 0);
        EXPECT_EQ(DumpsIn(folder_), c.dumps);
        EXPECT_EQ(Counter(u"probe.exe"), c.counterAfter);
    }
}

TEST_F(CrashDumps, TheReportShowsWhereTheExceptionWasThrown) {
    ASSERT_EQ(Probe({"dumpable"}).exitCode, 0);
    const std::string report = ReadFile(folder_ + "/probe_0.dmp");
    EXPECT_NE(report.find("\nExecutable: " + probe_ + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nException: std::runtime_error\nMessage: probe failure 0\n"),
              std::string::npos)
        << report;
    const std::size_t stack = report.find("\nThrown at:\n  #0 ");
    ASSERT_NE(stack, std::string::npos) << report;
    const std::string firstFrame = report.substr(stack, report.find('\n', stack + 12) - stack);
    EXPECT_NE(firstFrame.find(" probe::ThrowFromProbe("), std::string::npos) << firstFrame;
    EXPECT_NE(firstFrame.find(probe_ + "+0x"), std::string::npos) << firstFrame;
}

// The mode bits and the owner of what a path names itself.
std::pair<mode_t, uid_t> ModeAndOwner(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return {0, 0};
    return {status.st_mode, status.st_uid};
}

TEST_F(CrashDumps, ADumpIsItsOwnersAloneAndReplacesWhatHeldItsName) {
    // What may hold a dump's name: a link to another file, a link to nothing, and an older dump
    // that anyone could read.
    const std::string target = root_.Put("target", "keep");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(target.c_str(), (folder_ + "/probe_0.dmp").c_str()), 0);
    ASSERT_EQ(::symlink((root_ / "nothing").c_str(), (folder_ + "/probe_1.dmp").c_str()), 0);
    const std::string older = folder_ + "/probe_2.dmp";
    std::ofstream(older) << "old";
    ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
    // However permissive the creator's mask, no one else may read a dump, not even while it is
    // written.
    const mode_t mask = ::umask(0);
    const ProgramRun run = Probe({"dumpable", "3"});
    ::umask(mask);
    ASSERT_EQ(run.exitCode, 0);
    for (int number = 0; number < 3; ++number) {
        const std::string dump = folder_ + "/probe_" + std::to_string(number) + ".dmp";
        SCOPED_TRACE(dump);
        EXPECT_EQ(ModeAndOwner(dump), std::make_pair(S_IFREG | mode_t{0600}, uid_t{0}));
        EXPECT_NE(ReadFile(dump).find("Message: probe failure " + std::to_string(number) + "\n"),
                  std::string::npos);
    }
    // Nothing was written through the links, and nothing else was left beside the dumps but
    // the naming lock, empty and the owner's alone as well.
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_EQ(ModeAndOwner(target).first, S_IFREG | mode_t{0644});
    EXPECT_FALSE(std::filesystem::exists(root_ / "nothing"));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"dmp.lock", "probe.exe", "probe_0.dmp", "probe_1.dmp",
                                            "probe_2.dmp"}));
    EXPECT_EQ(ModeAndOwner(folder_ + "/dmp.lock"),
              std::make_pair(S_IFREG | mode_t{0600}, uid_t{0}));
    EXPECT_EQ(ReadFile(folder_ + "/dmp.lock"), "");
}

// A link at the naming lock's name is followed only when root made it: another account's link
// leads the lock nowhere, and what it names stays as it is. The reports are written either way.
TEST_F(CrashDumps, TheNamingLockFollowsNoOtherAccountsLink) {
    constexpr uid_t nobody = 65534;
    const std::string target = root_.Put("target", "keep");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    struct Case {
        const char* name;
        uid_t linkOwner;
        std::string linkTarget;
        std::optional<std::pair<mode_t, uid_t>> targetAfter; // nothing: there is none
    } cases[] = {
        {"another account's link", nobody, target, std::make_pair(S_IFREG | mode_t{0644}, 0u)},
        {"another account's link to nothing", nobody, root_ / "chosen", std::nullopt},
        {"root's link to nothing", 0, root_ / "lock", std::make_pair(S_IFREG | mode_t{0600}, 0u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& dump : DumpsIn(folder_))
            std::filesystem::remove(folder_ + "/" + dump);
        const std::string lock = folder_ + "/dmp.lock";
        std::filesystem::remove(lock);
        ASSERT_EQ(::symlink(c.linkTarget.c_str(), lock.c_str()), 0);
        ASSERT_EQ(::lchown(lock.c_str(), c.linkOwner, c.linkOwner), 0);
        const ProgramRun run = Probe({"dumpable", "1"});
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(DumpsIn(folder_).size(), 1u);
        EXPECT_TRUE(std::filesystem::is_symlink(lock));
        EXPECT_EQ(ModeAndOwner(lock).second, c.linkOwner);
        if (!c.targetAfter) {
            EXPECT_FALSE(std::filesystem::exists(c.linkTarget));
            continue;
        }
        EXPECT_EQ(ModeAndOwner(c.linkTarget), *c.targetAfter);
    }
    EXPECT_EQ(ReadFile(target), "keep");
}

// A link put at the naming lock's name after the lock's path was resolved is not followed: the
// lock is reached with no link followed, and the link is replaced by the lock file.
TEST_F(CrashDumps, TheNamingLockIsOpenedWhereItsPathWasResolved) {
    const std::string chosen = root_ / "chosen";
    const ProgramRun run = Probe({"dumpable", "--link-at-lock", chosen});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(DumpsIn(folder_).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(chosen)));
    EXPECT_EQ(ModeAndOwner(folder_ + "/dmp.lock"),
              std::make_pair(S_IFREG | mode_t{0600}, uid_t{0}));
}

// Everything in the folder but the probe, and but the lock under which reports take their
// numbers, which stays.
std::set<std::string> NamesBesideTheProbe(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != "probe.exe" && entry.path().filename() != "dmp.lock")
            names.insert(entry.path().filename().string());
    }
    return names;
}

bool IsWholeReport(const std::string& report) {
    return report.starts_with("Crash report\n") &&
           report.find("\nMemory map:\n") != std::string::npos;
}

TEST_F(CrashDumps, ReportsThatFailOrDieHalfwayLeaveNoTemporaryAndTakeNoSlot) {
    // A report that another process writes at this moment keeps its temporary.
    const std::string held = folder_ + "/dmp0ABC.tmp";
    win32::HANDLE writing =
        win32::CreateFileW(held.c_str(), win32::GENERIC_WRITE, win32::FILE_SHARE_WRITE, nullptr,
                           win32::CREATE_NEW, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writing, win32::INVALID_HANDLE_VALUE);
    // Processes killed while they write their reports leave their temporaries, each removed by
    // the next report, and take no number.
    for (int crash = 0; crash < 3; ++crash)
        EXPECT_EQ(Probe({"dumpable", "--dies-writing"}).exitCode, -1);
    EXPECT_LE(NamesBesideTheProbe(folder_).size(), 2u);
    EXPECT_EQ(Counter(u"probe.exe"), std::nullopt);
    // Writers that fail take no number either, and an older report keeps its slot.
    const std::string older = root_.Put("bin/probe_0.dmp", "older");
    EXPECT_EQ(Probe({"dumpable", "2", "--writer-fails"}).exitCode, 0);
    EXPECT_EQ(ReadFile(older), "older");
    EXPECT_EQ(Counter(u"probe.exe"), std::nullopt);
    // A whole report takes the first number, and its slot.
    EXPECT_EQ(Probe({"dumpable"}).exitCode, 0);
    EXPECT_NE(ReadFile(folder_ + "/probe_0.dmp").find("Message: probe failure 0\n"),
              std::string::npos);
    EXPECT_EQ(Counter(u"probe.exe"), 1u);
    EXPECT_EQ(NamesBesideTheProbe(folder_), (std::set<std::string>{"dmp0ABC.tmp", "probe_0.dmp"}));
    win32::CloseHandle(writing);
}

TEST_F(CrashDumps, AFullDiskLeavesTheOlderReportsAndNoTemporary) {
    const std::optional<std::string> seen =
        RunWithSmallFileSystem(folder_, std::filesystem::file_size(probe_) + (256 << 10), [&] {
            std::filesystem::copy_file(ProgramDirectory() + "/crash_dump_probe", probe_);
            // A whole report of this build, number 0, measured.
            std::string text = std::to_string(Probe({"dumpable"}).exitCode) + "\n";
            const std::string older = ReadFile(folder_ + "/probe_0.dmp");
            const std::string filler = folder_ + "/filler";
            FillFileSystem(filler);
            // Room for a part of a report, at least a kilobyte short of a whole one.
            constexpr std::uintmax_t page = 4096;
            const std::uintmax_t room = older.size() > 1024 ? (older.size() - 1024) / page : 0;
            std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - room * page);
            text += std::to_string(Probe({"dumpable", "2"}).exitCode) + "\n";
            text += ReadFile(folder_ + "/probe_0.dmp") == older ? "kept\n" : "replaced\n";
            std::filesystem::remove(filler);
            // With room again the next report is written whole, and takes number 1: the two that
            // did not fit took none.
            text += std::to_string(Probe({"dumpable"}).exitCode) + "\n";
            for (const std::string& name : NamesBesideTheProbe(folder_))
                text += name + "\n";
            text += IsWholeReport(older) ? "whole, " : "not whole, ";
            text += IsWholeReport(ReadFile(folder_ + "/probe_1.dmp")) ? "whole\n" : "not whole\n";
            return text;
        });
    if (!seen)
        GTEST_SKIP() << "no mount namespace or tmpfs here";
    EXPECT_EQ(*seen, "0\n0\nkept\n0\nprobe_0.dmp\nprobe_1.dmp\nwhole, whole\n");
}

// Crashes of many processes at one moment: each whole report takes a number of its own, so none
// overwrites another; with the default rotation the five newest stay, one in each slot.
TEST_F(CrashDumps, ReportsOfCrashesAtOneMomentEachTakeANumberOfTheirOwn) {
    constexpr int crashes = 20;
    const struct Case {
        std::optional<std::uint32_t> maxDumpFiles;
        std::size_t kept;
        std::uint32_t counter;
    } cases[] = {{std::nullopt, 5, 0}, {0, crashes, crashes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        if (c.maxDumpFiles)
            SetVendorValue(u"MaxDumpFiles", *c.maxDumpFiles);
        const std::string go = root_ / "go";
        std::vector<std::unique_ptr<RunningProgram>> probes;
        for (int crash = 0; crash < crashes; ++crash) {
            probes.push_back(std::make_unique<RunningProgram>(
                probe_, std::vector<std::string>{"dumpable", "--tag", "tag" + std::to_string(crash),
                                                 "--after", go}));
            ASSERT_TRUE(probes.back()->WaitForOutput("ready\n"));
        }
        root_.Put("go", "");
        for (auto& probe : probes)
            EXPECT_EQ(probe->Wait(), 0);
        std::set<std::string> expected;
        for (std::size_t number = 0; number < c.kept; ++number)
            expected.insert("probe_" + std::to_string(number) + ".dmp");
        EXPECT_EQ(NamesBesideTheProbe(folder_), expected);
        // Each a whole report of another crash.
        std::set<std::string> tags;
        for (const std::string& name : expected) {
            const std::string report = ReadFile(folder_ + "/" + name);
            EXPECT_TRUE(IsWholeReport(report)) << name;
            const std::size_t at = report.find("Message: probe failure 0 tag");
            if (at != std::string::npos)
                tags.insert(report.substr(at, report.find('\n', at) - at));
        }
        EXPECT_EQ(tags.size(), c.kept);
        EXPECT_EQ(Counter(u"probe.exe"), c.counter);
        for (const std::string& name : expected)
            std::filesystem::remove(folder_ + "/" + name);
        std::filesystem::remove(go);
        WriteRawValue(HKEY_CURRENT_USER, counterKey, u"probe.exe", win32::REG_DWORD, Dword(0));
    }
}

TEST_F(CrashDumps, OtherAccountsDumpIntoTheirDataFolder) {
    const std::string data = root_ / "data";
    std::filesystem::create_directory(data);
    ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
    // The account must reach its folder; the registry stays closed to it, so its settings are
    // the defaults and its counter cannot be kept.
    std::filesystem::permissions(root_.Path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    ASSERT_EQ(Probe({"dumpable", "--as-user", "nobody"}, {{"XDG_DATA_HOME", data}}).exitCode, 0);
    EXPECT_EQ(DumpsIn(data + "/Tavrin"), (std::set<std::string>{"probe_0.dmp"}));
    EXPECT_EQ(ModeAndOwner(data + "/Tavrin/probe_0.dmp"),
              std::make_pair(S_IFREG | mode_t{0600}, uid_t{65534}));
    EXPECT_TRUE(DumpsIn(folder_).empty());
}

TEST_F(CrashDumps, TheGuardPassesResultsAndExceptionsOnUnchanged) {
    SetVendorValue(u"WriteMiniDumps", 0);
    EXPECT_EQ(RunUnderCrashDumpGuard([] { return 42; }), 42);
    // Knows whether it is the object that was thrown or a copy of it.
    struct Tracked {
        Tracked() : original(this) {}
        Tracked(const Tracked&) : original(nullptr) {}
        const Tracked* original;
    };
    bool caught = false;
    try {
        RunUnderCrashDumpGuard([]() -> void { throw Tracked(); });
    } catch (const Tracked& exception) {
        caught = true;
        EXPECT_EQ(exception.original, &exception);
    }
    EXPECT_TRUE(caught);
}

TEST(CrashDumpChecks, OnlyThrownFaultsAreDumpable) {
    EXPECT_TRUE(IsDumpableException(Caught(std::runtime_error("fault"))));
    EXPECT_TRUE(IsDumpableException(Caught(7)));
    EXPECT_FALSE(IsDumpableException(Caught(ProbeCondition())));
    EXPECT_FALSE(IsDumpableException(Caught(PlainCondition())));
    EXPECT_FALSE(IsDumpableException(win32::ThrownException{}));
}

TEST(CrashDumpChecks, ANonDumpableExceptionReadsNoSetting) {
    TemporarySystemRoot root;
    const win32::ThrownException condition = Caught(ProbeCondition());
    win32::FailNextCall("RegOpenKeyExW", win32::ERROR_ACCESS_DENIED);
    win32::FailNextCall("RegCreateKeyExW", win32::ERROR_ACCESS_DENIED);
    CrashDumpFilter(condition);
    WriteCrashDump(condition, 0);
    // Both failures are still armed: nothing opened a key.
    EXPECT_EQ(win32::TakeInjectedFailure("RegOpenKeyExW"), win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win32::TakeInjectedFailure("RegCreateKeyExW"), win32::ERROR_ACCESS_DENIED);
}

TEST(CrashDumpChecks, SettingsReadAsTheVendorKeysSay) {
    TemporarySystemRoot root;
    EXPECT_TRUE(AreCrashDumpsEnabled());
    EXPECT_EQ(ReadMaxDumpFiles(), 5u);
    WriteRawValue(HKEY_LOCAL_MACHINE, vendorKey, u"Other", win32::REG_DWORD, Dword(0));
    EXPECT_TRUE(AreCrashDumpsEnabled());
    EXPECT_EQ(ReadMaxDumpFiles(), 5u);
    struct Case {
        std::uint32_t type;
        Bytes data;
        bool enabled;
        std::uint32_t limit;
    } cases[] = {
        {win32::REG_DWORD, Dword(0), false, 0xFFFFFFFF},
        {win32::REG_DWORD, Dword(1), true, 1},
        {win32::REG_DWORD, Dword(9), true, 9},
        // Not a number: the defaults hold.
        {win32::REG_SZ, Utf16Data(u"0"), true, 5},
    };
    for (const Case& c : cases) {
        WriteRawValue(HKEY_LOCAL_MACHINE, vendorKey, u"WriteMiniDumps", c.type, c.data);
        WriteRawValue(HKEY_LOCAL_MACHINE, vendorKey, u"MaxDumpFiles", c.type, c.data);
        EXPECT_EQ(AreCrashDumpsEnabled(), c.enabled);
        EXPECT_EQ(ReadMaxDumpFiles(), c.limit);
    }
}

TEST(CrashDumpChecks, TheCounterTurnsWithinTheLimit) {
    struct Case {
        std::optional<std::uint32_t> stored;
        std::uint32_t limit;
        std::vector<std::uint32_t> numbers;
    } cases[] = {
        {std::nullopt, 5, {0, 1, 2, 3, 4, 0}},
        {0xFFFFFFFE, 0xFFFFFFFF, {0xFFFFFFFE, 0, 1}},
        {7, 3, {7, 2, 0, 1}},
        // 0 is no limit, as the setting's 0 is.
        {9, 0, {9, 10}},
    };
    for (const Case& c : cases) {
        TemporarySystemRoot root;
        if (c.stored)
            WriteRawValue(HKEY_CURRENT_USER, counterKey, u"probe.exe", win32::REG_DWORD,
                          Dword(*c.stored));
        std::vector<std::uint32_t> numbers;
        for (std::size_t index = 0; index < c.numbers.size(); ++index)
            numbers.push_back(
                NextDumpFileIndex(index % 2 ? "/opt/x/probe.exe" : "C:\\x\\probe.exe", c.limit));
        EXPECT_EQ(numbers, c.numbers);
    }
    TemporarySystemRoot root;
    win32::FailNextCall("RegCreateKeyExW", win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(NextDumpFileIndex("/opt/x/probe.exe", 5), 0u);
    EXPECT_EQ(Counter(u"probe.exe"), std::nullopt);
}

} // namespace
