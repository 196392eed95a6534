#include "service/DispatchCommandLine.h"

#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/Transcoding.h"
#include "platform/SystemService.h"
#include "service/CommandLineArguments.h"
#include "service/ConsoleLine.h"
#include "service/NerioService.h"
#include "service/NerioServiceTimingSettings.h"
#include "service/verbs/ConfigureCommand.h"
#include "service/verbs/EncryptPasswordCommand.h"
#include "service/verbs/GetCommonNameFromCertCommand.h"
#include "service/verbs/RevokeCredentialsCommand.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

struct CommandVerb {
    std::string_view name;
    std::size_t minimumArguments; // the program and the verb included
    // Said, with exit code 1, when the verb comes without its argument.
    std::string_view missingArgument;
    int (*run)(const CommandLineArguments& arguments);
};

// Matched whole and byte for byte, as the second argument only.
constexpr CommandVerb kCommandVerbs[] = {
    {"--configure",
     2,
     {},
     [](const CommandLineArguments& arguments) {
         return ConfigureCommand(arguments.All()) ? 0 : 1;
     }},
    {"--revokeCredentials",
     2,
     {},
     [](const CommandLineArguments&) { return RevokeCredentialsCommand() ? 0 : 1; }},
    {"--encrypt", 3, "The verb --encrypt needs the password to encrypt after it.",
     [](const CommandLineArguments& arguments) { return EncryptPasswordCommand(arguments[2]); }},
    {"--getCommonNameFromCert", 3,
     "The verb --getCommonNameFromCert needs the certificate file after it.",
     [](const CommandLineArguments& arguments) {
         return GetCommonNameFromCertCommand(arguments[2]);
     }},
};

// The verb's exit code, or nothing when the arguments name no verb. A verb without its argument
// fails: a script that passed an empty variable must not take the service's answer for the verb's.
std::optional<int> RunCommandVerb(const CommandLineArguments& arguments) {
    if (arguments.Size() < 2)
        return std::nullopt;
    const std::string_view first = arguments[1].View();
    const auto verb =
        std::find_if(std::begin(kCommandVerbs), std::end(kCommandVerbs),
                     [&](const CommandVerb& candidate) { return candidate.name == first; });
    if (verb == std::end(kCommandVerbs))
        return std::nullopt;
    if (arguments.Size() < verb->minimumArguments) {
        PrintConsoleLine(ConsoleStream::Error, TextRange(verb->missingArgument));
        return 1;
    }
    return verb->run(arguments);
}

} // namespace

int DispatchCommandLine(int argc, const char16_t* const* argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::u16string_view(argv[index]) == RestartSwitch)
            return RestartSystemService(U16CStringFromU8(NerioServiceName).Begin()) ? 1 : 0;
    }
    try {
        const CommandLineArguments arguments;
        if (const std::optional<int> exitCode = RunCommandVerb(arguments))
            return *exitCode;
    } catch (...) {
        PrintConsoleLine(ConsoleStream::Error, DescribeCurrentException());
        return 1;
    }
    SystemService service(NerioServiceName, NerioServiceDisplayName,
                          RunNerioServiceWithTimingSettings, OnServiceStop);
    return service.Run(argc, argv);
}
