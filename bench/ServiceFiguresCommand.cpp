// The service's own figures, on the system tests' machine (tests/system/NerioMachine.h), each
// beside a minimal supervisor of the same application, `sh -c 'while :; do node .; sleep 5;
// done'`:
// - from start to the application answering, with the site's mirror already in place;
// - idle after deployment: CPU time over a period and resident memory of the supervising
//   process (the service, or the shell), whole (RSS) and its share of what it shares with other
//   processes (PSS), the application's node beside it.
// The service runs with its own periods (no test shortening) and its default logging.
//
//   ServiceFiguresCommand [--idle-seconds 60] [--starts 5]
//
// Run it from a Release build (build/release/bin): a sanitizer build's memory says nothing.
#include "support/CommandOptions.h"
#include "support/ProcessState.h"
#include "support/ProgramRun.h"
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace system_tests;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Whether something answers HTTP on 127.0.0.1:port.
bool Answers(int port) {
    const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (::connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const char request[] = "GET /env HTTP/1.0\r\n\r\n";
        char reply[16] = {};
        answered = ::send(socketFd, request, sizeof request - 1, MSG_NOSIGNAL) > 0 &&
                   ::recv(socketFd, reply, sizeof reply - 1, 0) > 0 &&
                   std::string(reply).rfind("HTTP/1.1 200", 0) == 0;
    }
    ::close(socketFd);
    return answered;
}

// Seconds until the application answers on `port`, polled every 5 ms.
double WaitForAnswer(int port, Clock::time_point since) {
    WaitUntil([&] { return Answers(port); }, std::chrono::seconds(60),
              std::chrono::milliseconds(5));
    return Seconds(Clock::now() - since);
}

// The minimal supervisor of the deployed application, on a port of its own.
class ShellSupervisor {
public:
    ShellSupervisor(const std::string& folder, int port)
        : shell_("/bin/sh",
                 {"-c", "cd '" + folder + "' && while :; do node . >/dev/null 2>&1; sleep 5; done"},
                 {{"APP_PORT", std::to_string(port)}, {"NODE_ENV", "production"}}) {}
    ~ShellSupervisor() {
        std::vector<int> applications;
        for (const ProcessEntry& child : ChildrenOf(shell_.ProcessId())) {
            ::kill(child.id, SIGKILL);
            applications.push_back(child.id);
        }
        shell_.Kill();
        // The shell's end makes its killed node this process's child, a moment later: reap it
        // then, or it stays as a zombie that the machine finds left behind.
        for (int application : applications) {
            WaitUntil(
                [&] {
                    return ::waitpid(application, nullptr, WNOHANG) == application ||
                           testing_support::ProcessState(application) == 0;
                },
                std::chrono::seconds(5), std::chrono::milliseconds(5));
        }
    }
    int ProcessId() const { return shell_.ProcessId(); }

private:
    testing_support::RunningProgram shell_;
};

// CPU time and memory of a supervisor and of its application over a period.
struct IdleFigures {
    double cpuPercent = 0;
    double applicationCpuPercent = 0;
    std::uint64_t resident = 0;
    std::uint64_t peakResident = 0;
    std::uint64_t proportional = 0;
    std::uint64_t applicationResident = 0;
};

std::chrono::milliseconds CpuTime(int process) {
    const std::optional<ProcessEntry> entry = FindProcess(process);
    return entry ? entry->cpuTime : std::chrono::milliseconds(0);
}

int ApplicationOf(int supervisor) {
    for (const ProcessEntry& child : ChildrenOf(supervisor))
        if (child.state != 'Z')
            return child.id;
    return 0;
}

void PrintRow(const char* name, const IdleFigures& figures) {
    std::printf("%-28s %8.3f %% CPU  %6.1f MiB RSS (peak %5.1f, PSS %5.1f)   node: %6.3f %% CPU  "
                "%6.1f MiB\n",
                name, figures.cpuPercent, figures.resident / 1048576.0,
                figures.peakResident / 1048576.0, figures.proportional / 1048576.0,
                figures.applicationCpuPercent, figures.applicationResident / 1048576.0);
}

} // namespace

int main(int argc, char** argv) {
    testing_support::CommandOptions options(argc, argv, 1, {"--idle-seconds", "--starts"}, {});
    const int idleSeconds = std::stoi(options.Optional("--idle-seconds", "60"));
    const int starts = std::stoi(options.Optional("--starts", "5"));

    NerioMachine machine;
    machine.Install();
    machine.Start();
    machine.WaitForApplication(1);
    machine.Stop();
    // From here on the service runs as it does by default.
    machine.UseShortenedPeriods(false);
    machine.RemoveSetting("NerioService", "Logging", "Verbose");
    const int shellPort = machine.ApplicationPort() + 1;

    std::printf("Start to the application answering, mirror in place (s):\n");
    std::vector<double> service;
    std::vector<double> shell;
    for (int run = 0; run < starts; ++run) {
        const Clock::time_point begin = Clock::now();
        std::future<testing_support::ProgramRun> started =
            std::async(std::launch::async, [&] { return machine.Command({"-s"}); });
        service.push_back(WaitForAnswer(machine.ApplicationPort(), begin));
        started.get();
        machine.Stop();
        const Clock::time_point shellBegin = Clock::now();
        {
            ShellSupervisor supervisor(machine.DeployedFolder(), shellPort);
            shell.push_back(WaitForAnswer(shellPort, shellBegin));
        }
    }
    for (const auto& [name, times] :
         {std::pair<const char*, std::vector<double>&>{"nerio-service -s", service},
          {"sh -c 'while :; do node .'", shell}}) {
        std::sort(times.begin(), times.end());
        std::printf("  %-28s min %.3f  median %.3f  max %.3f\n", name, times.front(),
                    times[times.size() / 2], times.back());
    }

    machine.Start();
    machine.WaitForApplication(1);
    ShellSupervisor supervisor(machine.DeployedFolder(), shellPort);
    WaitForAnswer(shellPort, Clock::now());
    // Both settle (the service's first passes, node's start) before the period begins.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const int processes[] = {machine.ServiceProcess(), supervisor.ProcessId()};
    std::chrono::milliseconds before[2];
    std::chrono::milliseconds applicationBefore[2];
    for (int at = 0; at < 2; ++at) {
        before[at] = CpuTime(processes[at]);
        applicationBefore[at] = CpuTime(ApplicationOf(processes[at]));
    }
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    std::printf("Idle over %d s after deployment:\n", idleSeconds);
    const char* names[] = {"  nerio-service", "  sh -c 'while :; do node .'"};
    for (int at = 0; at < 2; ++at) {
        IdleFigures figures;
        const double period = idleSeconds * 1000.0;
        figures.cpuPercent = (CpuTime(processes[at]) - before[at]).count() * 100.0 / period;
        const int application = ApplicationOf(processes[at]);
        figures.applicationCpuPercent =
            (CpuTime(application) - applicationBefore[at]).count() * 100.0 / period;
        figures.resident = FindProcess(processes[at])->residentBytes;
        figures.peakResident = PeakResidentBytes(processes[at]);
        figures.proportional = ProportionalBytes(processes[at]);
        figures.applicationResident = FindProcess(application)->residentBytes;
        PrintRow(names[at], figures);
    }
    return 0;
}
