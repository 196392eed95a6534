#include "documents/masthead/VersionComparisonMaker.h"

void VersionComparisonMaker::End() {
    const std::optional<std::uint32_t> version = number_.Result();
    if (!version || result_ == nullptr)
        return;
    if (*version == supportedVersion_) {
        *result_ = MastheadVersionComparison::Equal;
    } else if (*result_ == MastheadVersionComparison::None) {
        *result_ = *version < supportedVersion_ ? MastheadVersionComparison::Lower
                                                : MastheadVersionComparison::Higher;
    }
}
