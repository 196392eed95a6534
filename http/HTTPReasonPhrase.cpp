#include "http/HTTPReasonPhrase.h"

#include <algorithm>
#include <iterator>

namespace {

struct ReasonPhrase {
    std::uint32_t code;
    const char* phrase;
};

// Sorted by code.
constexpr ReasonPhrase ReasonPhrases[] = {
    {200, "OK"},
    {206, "Partial Content"},
    {301, "Moved Permanently"},
    {302, "Object Moved"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {414, "Request-URI Too Long"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
};

static_assert(std::is_sorted(std::begin(ReasonPhrases), std::end(ReasonPhrases),
                             [](const ReasonPhrase& a, const ReasonPhrase& b) {
                                 return a.code < b.code;
                             }));

} // namespace

TextRange HTTPReasonPhrase(std::uint32_t statusCode) noexcept {
    const auto found = std::lower_bound(
        std::begin(ReasonPhrases), std::end(ReasonPhrases), statusCode,
        [](const ReasonPhrase& entry, std::uint32_t code) { return entry.code < code; });
    if (found == std::end(ReasonPhrases) || found->code != statusCode)
        return TextRange();
    return TextRange(found->phrase);
}
