#include "service/CommandLineArguments.h"

#include "foundation/core/ExceptionPL.h"
#include "foundation/core/Transcoding.h"
#include "win32/CommandLine.h"
#include "win32/LocalMemory.h"

#include <memory>

namespace {

struct LocalFreer {
    void operator()(char16_t** block) const noexcept { win32::LocalFree(block); }
};

} // namespace

CommandLineArguments::CommandLineArguments() {
    int count = 0;
    const std::unique_ptr<char16_t*[], LocalFreer> split(
        win32::CommandLineToArgvW(win32::GetCommandLineW(), &count));
    if (!split)
        throw ExceptionPL(TextRange("Failed to parse command line arguments"));
    arguments_.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        arguments_.push_back(split[index] ? U8FromU16(U16TextRange(split[index]))
                                          : AutoUString<UTF8>());
}
