#include "service/CriticalLog.h"

#include "foundation/core/DescribeCurrentException.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"

namespace {

constexpr char kCritical[] = "critical";

} // namespace

void LogCritical(TextRange text) noexcept {
    try {
        if (IsLogCategoryEnabled(kCritical))
            LogStatement(kCritical) << text;
    } catch (...) {
    }
}

void LogCriticalException(TextRange prefix) noexcept {
    try {
        AutoUString<UTF8> description = DescribeCurrentException();
        if (IsLogCategoryEnabled(kCritical))
            LogStatement(kCritical) << prefix << TextRange(description);
    } catch (...) {
    }
}
