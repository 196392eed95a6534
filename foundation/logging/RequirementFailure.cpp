#include "foundation/logging/RequirementFailure.h"

#include "foundation/core/LocaleNumbers.h"
#include "foundation/core/MessageTemplate.h"
#include "foundation/core/Transcoding.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"

#include <cstring>

namespace {

const char* FileNameOf(const char* path) noexcept {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/' || *at == '\\')
            name = at + 1;
    }
    return name;
}

} // namespace

void FailRequirement(const char* sourcePath, unsigned line, const char* condition) {
    const char* fileName = FileNameOf(sourcePath != nullptr ? sourcePath : "");
    if (condition == nullptr)
        condition = "";
    if (IsLogCategoryEnabled("critical")) {
        LogStatement("critical") << "REQUIREMENT FAILURE: " << condition << " (" << fileName << ":"
                                 << line << ")";
    }
    throw RequirementFailure(ExpandTemplate3("Requirement failure at {f}: {n} ({s})",
                                             AnsiToU8(fileName), FormatUnsignedForLocale(line),
                                             AnsiToU8(condition)));
}
