#include "documents/masthead/MastheadPeriodMaker.h"

#include "documents/masthead/MastheadHeaderSet.h"
#include "foundation/core/AsciiCase.h"

#include <algorithm>
#include <string_view>

namespace {

struct PeriodWord {
    std::string_view word;
    Duration seconds;
};

// Sorted by the bytes of the words, for the binary search.
constexpr PeriodWord periodWords[] = {
    {"day", 86'400},          {"eight hours", 28'800}, {"fifteen minutes", 900},
    {"half day", 43'200},     {"half hour", 1'800},    {"hour", 3'600},
    {"month", 2'592'000},     {"two days", 172'800},   {"two months", 5'184'000},
    {"two weeks", 1'209'600}, {"week", 604'800},
};
static_assert(std::ranges::is_sorted(periodWords, {}, &PeriodWord::word));

} // namespace

Duration MastheadPeriodMaker::PeriodOfWord(TextRange word) noexcept {
    const auto found = std::ranges::lower_bound(periodWords, word.View(), {}, &PeriodWord::word);
    if (found == std::end(periodWords) || found->word != word.View())
        return MastheadHeaderSet::DefaultUpdatePeriod;
    return found->seconds * MicrosecondsPerSecond;
}

void MastheadPeriodMaker::Start() {
    window_.position = window_.origin;
}

void MastheadPeriodMaker::Receive(TextRange bytes) {
    ConstByteWindow input = InputWindow(bytes);
    LowerAsciiCase(input, window_);
}

void MastheadPeriodMaker::End() {
    if (period_ != nullptr)
        *period_ = PeriodOfWord(window_.Done());
}
