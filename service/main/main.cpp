// nerio-service: the service and its command-line tool in one executable
// (service/DispatchCommandLine.h).
#include "foundation/core/Transcoding.h"
#include "platform/CrashDump.h"
#include "service/DispatchCommandLine.h"
#include "win32/Debugger.h"
#include "win32/ProcessSignals.h"
#include "win32/StandardStreams.h"

#include <cstdlib>
#include <exception>
#include <vector>

namespace {

// An exception that the program throws and nobody handles is dumped (platform/CrashDump.h)
// before it goes on; the guard's own handler never takes it.
int RunUnderCrashFilter(int argc, const char16_t* const* argv) {
    return RunUnderCrashDumpGuard([&] { return DispatchCommandLine(argc, argv); });
}

// Such an exception then ends the process through abort, with the system's fault reporting
// (a core dump where enabled) and without the run time's message.
int RunGuardedMain(int argc, const char16_t* const* argv) {
    std::set_terminate([] { std::abort(); });
    try {
        return RunUnderCrashFilter(argc, argv);
    } catch (...) {
        throw;
    }
}

int wmain(int argc, const char16_t* const* argv) {
    // Under a debugger an exception stops where it is thrown, undumped.
    if (win32::IsDebuggerPresent())
        return DispatchCommandLine(argc, argv);
    return RunGuardedMain(argc, argv);
}

} // namespace

// The run time of Windows hands wmain the arguments in UTF-16; here they arrive as bytes of the
// ANSI code page (UTF-8), ill-formed ones becoming U+FFFD.
int main(int argc, char** argv) {
    // Standard streams it was started without take no descriptor of its own; a console that
    // takes no more output, or a file-size limit, fails a write as on Windows instead of ending
    // the service and its application.
    win32::OpenClosedStandardStreams();
    win32::IgnoreWriteSignals();
    std::vector<AutoUString<UTF16>> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int index = 0; index < argc; ++index)
        arguments.push_back(TerminatedU16Copy(WindowsAnsiToU16(TextRange(argv[index]))));
    std::vector<const char16_t*> pointers;
    for (const AutoUString<UTF16>& argument : arguments)
        pointers.push_back(argument.Begin());
    pointers.push_back(nullptr);
    return wmain(argc, pointers.data());
}
