// A condition the code relies on did not hold. The failure is logged at "critical" and thrown as
// an ordinary exception that the caller's handlers treat like any other.
#pragma once

#include "foundation/core/ExceptionPL.h"

class RequirementFailure : public ExceptionPL {
public:
    using ExceptionPL::ExceptionPL;
};

// Logs "REQUIREMENT FAILURE: {condition} ({file}:{line})" when "critical" is enabled, then throws
// RequirementFailure "Requirement failure at {file}: {line} ({condition})", the line grouped for
// the user's locale. The file is the path's last segment. Texts are in the ANSI code page.
[[noreturn]] void FailRequirement(const char* sourcePath, unsigned line, const char* condition);

// Fails the requirement, naming this source line, when the condition is false.
#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FailRequirement(__FILE__, __LINE__, #condition);                                       \
    } while (false)
