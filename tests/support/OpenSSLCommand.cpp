#include "support/OpenSSLCommand.h"

namespace testing_support {

ProgramRun OpenSSL(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram("/usr/bin/env", command, {}, CapturedOutput::StandardAndErrors);
}

} // namespace testing_support
