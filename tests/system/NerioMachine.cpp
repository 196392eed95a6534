#include "system/NerioMachine.h"

#include "servers/Fetch.h"
#include "support/ArchiveWriter.h"
#include "support/FreePort.h"
#include "support/RegistryValues.h"
#include "support/ServiceProcess.h"
#include "system/FileContents.h"
#include "system/ProcessTable.h"
#include "win32/Registry.h"
#include "win32/ServiceManager.h"
#include "win32/Wtf8.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <regex>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace system_tests {

namespace {

namespace fs = std::filesystem;

// The managing agent's client settings and its global options, below HKEY_LOCAL_MACHINE.
constexpr char AgentKey[] = "Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo";

// The settings that shorten the service's periods for the tests.
const std::vector<std::vector<std::string>> ShortenedPeriods = {
    // Passes of the site downloader follow one another without pause.
    {"NerioService", "Gather", "IntervalMinutes", "0"},
    // The supervisor looks at the recorded site every second, not every minute.
    {"NerioService", "Supervisor", "UpdateCheckSeconds", "1"},
    // A stalled request to the root server fails after 3 s, not 30.
    {"NerioService", "Gather", "InactivityTimeoutSeconds", "3"},
};

void Require(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error(what);
}

std::u16string Wide(const std::string& text) {
    return win32::Utf16FromWtf8(text).value();
}

std::u16string SettingKey(const std::string& application, const std::string& module,
                          const std::string& variable) {
    return Wide(std::string(AgentKey) + "\\Settings\\Client\\_" + application + "_" + module + "_" +
                variable);
}

// Written whole under a temporary name first, then renamed into place, so that the root server
// never reads half a file and its digest cache sees a new file.
void WriteFileInPlace(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Require(static_cast<bool>(file), "cannot write " + temporary);
    }
    fs::rename(temporary, path);
}

void RunTool(const std::string& program, const std::vector<std::string>& arguments) {
    const testing_support::ProgramRun run = testing_support::RunProgram(
        program, arguments, {}, testing_support::CapturedOutput::StandardAndErrors);
    Require(run.exitCode == 0, program + " failed: " + run.output);
}

std::string IncompressibleBytes(std::uint64_t size) {
    std::mt19937_64 generator(size);
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < bytes.size(); at += sizeof(std::uint64_t)) {
        const std::uint64_t word = generator();
        std::memcpy(bytes.data() + at, &word, std::min(sizeof word, bytes.size() - at));
    }
    return bytes;
}

} // namespace

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string ApplicationVersion(std::uint32_t siteVersion) {
    return std::to_string(siteVersion) + ".0.0";
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

NerioMachine::NerioMachine() {
    for (const char* folder : {"system", "install/cert", "storage", "site", "tls", "sources"})
        fs::create_directories(Path(folder));
    for (const auto& [name, value] :
         {std::pair<std::string, std::optional<std::string>>{"ZEL_SYSTEM_ROOT", SystemRoot()},
          {"ZEL_SYSTEMD_ROOT", Path("systemd")},
          {"ZEL_LIBPATH", std::nullopt}}) {
        const char* previous = std::getenv(name.c_str());
        savedEnvironment_.emplace_back(name, previous ? std::optional<std::string>(previous)
                                                      : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    RunTool(ZELREG_PATH, {"init"});
    // The program and the libraries it loads, as a setup puts them into the install folder.
    const fs::path built = fs::path(NERIO_SERVICE_PATH).parent_path();
    for (const char* file : {"nerio-service", "libZELcrypto64.so", "libZELcryptoFIPS64.so",
                             "fips.so", "openssl-fips.cnf"}) {
        if (fs::exists(built / file))
            fs::copy_file(built / file, InstallFolder() + "/" + file);
    }

    RunTool(ZELPKI_PATH, {"tls", "--out-dir", Path("tls")});
    for (const auto& [from, to] :
         {std::pair<const char*, const char*>{"client.pem", "auth_cert.crt"},
          {"client.key", "auth_key.key"},
          {"ca.pem", "ca.crt"}})
        fs::copy_file(Path("tls/") + from, CertFolder() + "/" + to);

    applicationPort_ = testing_support::FreeLoopbackPort();
    SetSetting("NerioAppEnv", "Nerio", "DIR", InstallFolder());
    SetSetting("Nerio", "Monitor", "Port", std::to_string(applicationPort_));
    SetSetting("NerioService", "Logging", "Verbose", "1");
    UseShortenedPeriods(true);
    testing_support::WriteRawValue(
        win32::HKEY_LOCAL_MACHINE, Wide(std::string(AgentKey) + "\\GlobalOptions"), u"StoragePath",
        win32::REG_SZ, testing_support::Utf16Data(Wide(Path("storage"))));

    fs::create_symlink(fs::canonical(ZEL_NODE_PATH), Path("site/node"));
    PublishSite(1);
    StartRootServer();
    WriteMasthead();
}

NerioMachine::~NerioMachine() {
    try {
        if (ServiceProcess() != 0)
            Stop();
        if (installed_)
            Uninstall();
    } catch (const std::exception& failure) {
        ADD_FAILURE() << "tearing the service down: " << failure.what();
    }
    for (int service : servicesSeen_)
        WaitForServiceEnd(service);
    const std::vector<int> leftovers = LeftoverProcesses();
    EXPECT_TRUE(leftovers.empty()) << "processes left behind:\n"
                                   << Describe([&] {
                                          std::vector<ProcessEntry> entries;
                                          for (int id : leftovers)
                                              if (auto entry = FindProcess(id))
                                                  entries.push_back(*entry);
                                          return entries;
                                      }());
    CheckServiceOutput();
    rootServer_.reset();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

std::string NerioMachine::MirrorSiteFolder() const {
    return InstallFolder() + "/Mirror/" + NerioCommonSiteName;
}

std::string NerioMachine::WrapperLog() const {
    return FileBytes(InstallFolder() + "/service-wrapper.log");
}

std::string NerioMachine::ApplicationLog() const {
    return FileBytes(InstallFolder() + "/Nerio/logs/service-app.log");
}

std::string NerioMachine::EventLog() const {
    return FileBytes(SystemRoot() + "/eventlog/Application.log");
}

std::string NerioMachine::ServiceOutputFile() const {
    return SystemRoot() + "/services/ZELNERIO/output.log";
}

std::string NerioMachine::ServiceOutput() const {
    // Each start of the service begins the file anew.
    const std::string current = FileBytes(ServiceOutputFile());
    return current == lastOutputKept_ ? serviceOutputKept_ : serviceOutputKept_ + current;
}

void NerioMachine::CheckServiceOutput() {
    const std::string output = FileBytes(ServiceOutputFile());
    if (output == lastOutputKept_)
        return;
    serviceOutputKept_ += output;
    lastOutputKept_ = output;
    for (const char* report :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (!sanitizerReported_ && output.find(report) != std::string::npos) {
            sanitizerReported_ = true;
            ADD_FAILURE() << "the service's output holds a sanitizer report:\n" << output;
        }
    }
}

void NerioMachine::UseShortenedPeriods(bool shortened) {
    for (const std::vector<std::string>& setting : ShortenedPeriods) {
        if (shortened)
            SetSetting(setting[0], setting[1], setting[2], setting[3]);
        else
            RemoveSetting(setting[0], setting[1], setting[2]);
    }
}

void NerioMachine::SetSetting(const std::string& application, const std::string& module,
                              const std::string& variable, const std::string& value) {
    testing_support::WriteRawValue(win32::HKEY_LOCAL_MACHINE,
                                   SettingKey(application, module, variable), u"value",
                                   win32::REG_SZ, testing_support::Utf16Data(Wide(value)));
}

void NerioMachine::RemoveSetting(const std::string& application, const std::string& module,
                                 const std::string& variable) {
    win32::RegDeleteTreeW(win32::HKEY_LOCAL_MACHINE, SettingKey(application, module, variable));
}

std::optional<std::string> NerioMachine::ReadSetting(const std::string& application,
                                                     const std::string& module,
                                                     const std::string& variable) const {
    const std::optional<testing_support::RawValue> value = testing_support::ReadRawValue(
        win32::HKEY_LOCAL_MACHINE, SettingKey(application, module, variable), u"value");
    if (!value || value->type != win32::REG_SZ)
        return std::nullopt;
    std::u16string text;
    for (std::size_t at = 0; at + 1 < value->data.size(); at += 2)
        text.push_back(static_cast<char16_t>(value->data[at] | value->data[at + 1] << 8));
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return win32::Wtf8FromUtf16(text);
}

void NerioMachine::WriteMasthead(bool fips) {
    RunTool(ZELMASTHEAD_PATH,
            {"--out", MastheadPath(), "--root", ZEL_TRUST_DATA_DIR "/trusted-root.pem",
             "--root-key", ZEL_TRUST_DATA_DIR "/trusted-root.key", "--gather-url",
             "https://127.0.0.1:" + std::to_string(filePort_), "--fips", fips ? "1" : "0"});
}

std::string NerioMachine::ApplicationSource(std::uint32_t version) const {
    return Path("sources/app-" + std::to_string(version));
}

std::string NerioMachine::PrepareApplication(std::uint32_t version, std::uint64_t fillerBytes) {
    const std::string source = ApplicationSource(version);
    fs::remove_all(source);
    fs::copy(testing_support::ServerFixturePath("demo-app"), source, fs::copy_options::recursive);
    std::string package = FileBytes(source + "/package.json");
    package = std::regex_replace(package, std::regex(R"("version": "[^"]*")"),
                                 "\"version\": \"" + ApplicationVersion(version) + "\"");
    WriteFileInPlace(source + "/package.json", package);
    if (fillerBytes != 0)
        WriteFileInPlace(source + "/filler.bin", IncompressibleBytes(fillerBytes));
    return source;
}

void NerioMachine::PublishSite(std::uint32_t version, const SitePublication& publication) {
    const std::string source = PrepareApplication(version, publication.fillerBytes);
    testing_support::WriteFolderArchive(source, SiteArchive(version) + ".new");
    fs::rename(SiteArchive(version) + ".new", SiteArchive(version));
    const std::int64_t size = static_cast<std::int64_t>(fs::file_size(SiteArchive(version)));
    // Published in one step, so that the service never sees the version with the true size.
    WriteSiteDescription(version,
                         publication.archiveSizeError == 0
                             ? std::string()
                             : "\"size\": " + std::to_string(size + publication.archiveSizeError));
}

void NerioMachine::PublishArchive(std::uint32_t version, const std::string& archive) {
    WriteFileInPlace(SiteArchive(version), archive);
    WriteSiteDescription(version);
}

std::string NerioMachine::SiteArchive(std::uint32_t version) const {
    return Path("site/app-" + std::to_string(version) + ".zelarchive");
}

void NerioMachine::WriteSiteDescription(std::uint32_t version, const std::string& archiveMembers) {
    const std::string archiveEntry = R"({"name": "service-app.zelarchive", "path": ")" +
                                     fs::path(SiteArchive(version)).filename().string() + "\"" +
                                     (archiveMembers.empty() ? "" : ", " + archiveMembers) + "}";
    WriteFileInPlace(Path("site/sites.json"),
                     R"({"sites": [{"id": )" + std::to_string(NerioCommonSiteId) +
                         R"(, "name": ")" + NerioCommonSiteName + R"(", "version": )" +
                         std::to_string(version) +
                         R"(, "files": [{"name": "node-win-x64.exe", "path": "node"}, )" +
                         archiveEntry + "]}]}");
}

void NerioMachine::SetFaults(const std::string& rules) {
    server_tests::FetchOptions options;
    options.method = "PUT";
    options.body = rules;
    const server_tests::Fetched answer =
        server_tests::Fetch(server_tests::LocalURL(controlPort_, "/faults"), options);
    Require(answer.status == 200, "fault rules refused: " + answer.body);
}

std::string NerioMachine::RootServerRequests() const {
    const server_tests::Fetched answer =
        server_tests::Fetch(server_tests::LocalURL(controlPort_, "/requests"));
    Require(answer.status == 200, "no request log: " + answer.error);
    return answer.body;
}

bool NerioMachine::WaitForRequest(const std::string& url, std::chrono::milliseconds limit) const {
    const std::string member = "\"url\":\"" + url + "\"";
    return WaitUntil([&] { return RootServerRequests().find(member) != std::string::npos; }, limit);
}

void NerioMachine::StopRootServer() {
    rootServer_->Stop();
    rootServer_.reset();
}

void NerioMachine::StartRootServer() {
    std::vector<std::string> arguments = {
        "--site-dir", Path("site"),           "--cert",      Path("tls/server.pem"),
        "--key",      Path("tls/server.key"), "--client-ca", Path("tls/ca.pem")};
    if (filePort_ != 0) {
        arguments.insert(arguments.end(), {"--port", std::to_string(filePort_), "--control-port",
                                           std::to_string(controlPort_)});
    }
    rootServer_ = std::make_unique<testing_support::NodeServer>(
        testing_support::ServerFixturePath("root-server.js"), arguments);
    filePort_ = rootServer_->Port("files");
    controlPort_ = rootServer_->Port("control");
}

testing_support::ProgramRun NerioMachine::Command(const std::vector<std::string>& arguments) {
    const std::vector<int> before = ChildProcesses();
    testing_support::ProgramRun run = testing_support::RunProgram(
        Executable(), arguments, {}, testing_support::CapturedOutput::StandardAndErrors);
    console_ += run.output;
    // A service the command started runs detached; this process adopts it (AdoptedProcesses) as
    // its new child, also when it has already ended again.
    for (int process : ChildProcesses()) {
        if (std::find(before.begin(), before.end(), process) == before.end() &&
            std::find(orphans_.begin(), orphans_.end(), process) == orphans_.end())
            servicesSeen_.push_back(process);
    }
    return run;
}

testing_support::ProgramRun NerioMachine::Install() {
    testing_support::ProgramRun run = Command({"-i"});
    Require(run.exitCode == 1, "-i failed: " + run.output);
    installed_ = true;
    return run;
}

testing_support::ProgramRun NerioMachine::Start() {
    testing_support::ProgramRun run = Command({"-s"});
    Require(run.exitCode == 1, "-s failed: " + run.output);
    // What a killed service left running ends with the next start.
    for (int orphan : orphans_) {
        if (!testing_support::AdoptedProcesses::WaitForExit(orphan, 5s))
            ADD_FAILURE() << "process " << orphan << " of the killed service still runs";
    }
    orphans_.clear();
    return run;
}

testing_support::ProgramRun NerioMachine::Stop() {
    const int service = ServiceProcess();
    testing_support::ProgramRun run = Command({"-e"});
    Require(run.exitCode == 1, "-e failed: " + run.output);
    WaitForServiceEnd(service);
    return run;
}

testing_support::ProgramRun NerioMachine::Uninstall() {
    testing_support::ProgramRun run = Command({"-u"});
    Require(run.exitCode == 1, "-u failed: " + run.output);
    installed_ = false;
    return run;
}

testing_support::ProgramRun NerioMachine::UninstallWhile(const std::function<void()>& meanwhile) {
    testing_support::RunningProgram removal(Executable(), {"-u"}, {},
                                            testing_support::CapturedOutput::StandardAndErrors);
    meanwhile();
    testing_support::ProgramRun run;
    run.output = removal.ReadAll();
    run.exitCode = removal.Wait();
    console_ += run.output;
    if (run.exitCode == 1)
        installed_ = false;
    return run;
}

int NerioMachine::ServiceProcess() const {
    return static_cast<int>(testing_support::ProcessOfService(u"ZELNerio"));
}

ServiceState NerioMachine::QueryServiceState() const {
    ServiceState state;
    win32::SC_HANDLE manager =
        win32::OpenSCManagerW(nullptr, nullptr, win32::SC_MANAGER_ALL_ACCESS);
    win32::SC_HANDLE service = win32::OpenServiceW(manager, u"ZELNerio", win32::SERVICE_ALL_ACCESS);
    win32::SERVICE_STATUS status{};
    if (win32::QueryServiceStatus(service, &status))
        state = {status.dwCurrentState, status.dwWin32ExitCode, status.dwServiceSpecificExitCode};
    win32::CloseServiceHandle(service);
    win32::CloseServiceHandle(manager);
    return state;
}

void NerioMachine::KillService() {
    const int service = ServiceProcess();
    Require(service != 0, "no service process to kill");
    ::kill(service, SIGKILL);
    WaitForServiceEnd(service);
    // Its children are this process's now.
    orphans_ = ChildProcesses();
}

void NerioMachine::WaitForServiceEnd(int processId) {
    // The service runs detached; this process adopted it (AdoptedProcesses) and reaps it here.
    if (processId == 0)
        return;
    if (!testing_support::AdoptedProcesses::WaitForExit(processId, 30s))
        ADD_FAILURE() << "the service process " << processId << " did not end";
    CheckServiceOutput();
}

std::optional<ApplicationAnswer> NerioMachine::AskApplication(const std::string& path) const {
    server_tests::FetchOptions options;
    options.timeout = 2s;
    const server_tests::Fetched answer =
        server_tests::Fetch(server_tests::LocalURL(applicationPort_, path), options);
    if (answer.status != 200)
        return std::nullopt;
    ApplicationAnswer application;
    application.body = answer.body;
    std::smatch match;
    if (std::regex_search(answer.body, match, std::regex(R"("pid":(\d+))")))
        application.processId = std::stoi(match[1]);
    if (std::regex_search(answer.body, match, std::regex(R"re("version":"([^"]*)")re")))
        application.version = match[1];
    return application;
}

ApplicationAnswer NerioMachine::WaitForApplication(std::uint32_t siteVersion,
                                                   std::chrono::milliseconds limit) const {
    std::optional<ApplicationAnswer> answer;
    WaitUntil(
        [&] {
            answer = AskApplication();
            return answer && answer->version == ApplicationVersion(siteVersion);
        },
        limit);
    Require(answer && answer->version == ApplicationVersion(siteVersion),
            "the application of site version " + std::to_string(siteVersion) +
                " did not answer; it answered: " + (answer ? answer->body : "nothing") +
                "\nwrapper log:\n" + WrapperLog());
    return *answer;
}

std::optional<RecordedSite> NerioMachine::ReadRecordedSite() const {
    sqlite3* database = nullptr;
    const std::string file = InstallFolder() + "/NerioCommonState.db";
    std::optional<RecordedSite> site;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "select ID, Name, Version from NERIO_COMMON_STATE", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            site = RecordedSite{static_cast<std::uint32_t>(sqlite3_column_int64(statement, 0)),
                                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                static_cast<std::uint32_t>(sqlite3_column_int64(statement, 2))};
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return site;
}

bool NerioMachine::WaitForWrapperLog(const std::string& text, std::chrono::milliseconds limit,
                                     std::size_t count) const {
    return WaitUntil([&] { return CountOf(WrapperLog(), text) >= count; }, limit);
}

bool NerioMachine::WaitForApplicationLog(const std::string& text,
                                         std::chrono::milliseconds limit) const {
    return WaitUntil([&] { return ApplicationLog().find(text) != std::string::npos; }, limit);
}

std::vector<int> NerioMachine::ChildProcesses() const {
    std::vector<int> children;
    for (const ProcessEntry& child : ChildrenOf(::getpid())) {
        if (!rootServer_ || child.id != rootServer_->ProcessId())
            children.push_back(child.id);
    }
    return children;
}

std::vector<int> NerioMachine::LeftoverProcesses() const {
    std::vector<int> leftovers;
    for (const ProcessEntry& child : ChildrenOf(::getpid())) {
        if ((!rootServer_ || child.id != rootServer_->ProcessId()) && child.state != 'Z' &&
            child.state != 'X')
            leftovers.push_back(child.id);
    }
    return leftovers;
}

} // namespace system_tests
