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

// Fails the requirement, naming this source line, when the condition is false. The condition
// is reported as written, macro names included.
#define REQUIRE(condition) ZEL_REQUIRE_REPORTING(__LINE__, condition, #condition)

// The same, naming `line` instead: for the checks whose reports are fixed texts of the system,
// which name their own line numbers, so that where the check sits in this file never changes them.
#define REQUIRE_AT(line, condition) ZEL_REQUIRE_REPORTING(line, condition, #condition)

#define ZEL_REQUIRE_REPORTING(line, condition, text)                                               \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FailRequirement(__FILE__, line, text);                                                 \
    } while (false)
