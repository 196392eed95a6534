// The openssl command, the independent judge of certificates, lists and signatures in tests.
#pragma once

#include "support/ProgramRun.h"

#include <string>
#include <vector>

namespace testing_support {

// Runs `openssl` with `arguments`; the output holds its standard output and errors together.
ProgramRun OpenSSL(const std::vector<std::string>& arguments);

} // namespace testing_support
