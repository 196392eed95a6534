// The program's arguments as UTF-8 texts, split from the process's command line as Windows
// splits it (element 0 is the program); what the command verbs are matched against.
#pragma once

#include "foundation/core/AutoUString.h"
#include "service/CommandArguments.h"

#include <cstddef>
#include <vector>

class CommandLineArguments {
public:
    // ExceptionPL "Failed to parse command line arguments" when the line cannot be split;
    // WindowsCharacterSetResult for an argument that is not well-formed UTF-16.
    CommandLineArguments();

    std::size_t Size() const noexcept { return arguments_.size(); }
    const AutoUString<UTF8>& operator[](std::size_t index) const { return arguments_[index]; }
    CommandArguments All() const noexcept { return arguments_; }

private:
    std::vector<AutoUString<UTF8>> arguments_;
};
