#include "foundation/core/UpperCase.h"

#include "foundation/core/ICUResult.h"

#include <climits>
#include <memory>
#include <unicode/ucasemap.h>

namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

void ThrowIfFailed(UErrorCode status, const char* where) {
    if (status > U_ZERO_ERROR)
        throw ICUResult(status, where);
}

} // namespace

AutoUString<UTF8> ToUpperCase(TextRange text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    ThrowIfFailed(status, "ucasemap_open");
    AutoUString<UTF8> result;
    if (text.IsEmpty())
        return result;
    if (text.Length() > INT32_MAX)
        throw ICUResult(U_INDEX_OUTOFBOUNDS_ERROR, "ucasemap_utf8ToUpper");
    auto length = static_cast<int32_t>(text.Length());
    result.Allocate(0, text.Length());
    int32_t produced =
        ucasemap_utf8ToUpper(map.get(), result.Begin(), static_cast<int32_t>(result.Capacity()),
                             text.begin, length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // The error code must be reset, or ICU would refuse the second call outright.
        status = U_ZERO_ERROR;
        result.Allocate(0, static_cast<std::size_t>(produced));
        produced =
            ucasemap_utf8ToUpper(map.get(), result.Begin(), static_cast<int32_t>(result.Capacity()),
                                 text.begin, length, &status);
    }
    ThrowIfFailed(status, "ucasemap_utf8ToUpper");
    result.SetEnd(result.Begin() + produced);
    return result;
}
