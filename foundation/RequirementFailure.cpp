#include "foundation/RequirementFailure.h"

#include "foundation/LocaleNumbers.h"
#include "foundation/LogManager.h"
#include "foundation/LogStatement.h"
#include "foundation/MessageTemplate.h"
#include "foundation/Transcoding.h"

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
