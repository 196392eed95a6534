#include "documents/masthead/MastheadHeaderSet.h"

const HashAlgorithmNameList& MastheadDigestList::Names() {
    if (!raw_.empty()) {
        names_ = ParseHashAlgorithmNameList(raw_);
        raw_.clear();
    }
    if (names_.empty())
        names_ = DefaultHashAlgorithmNameList();
    return names_;
}

void MastheadHeaderSet::Clear() {
    MastheadHeaderSet empty;
    empty.supportedMastheadVersion = supportedMastheadVersion;
    *this = std::move(empty);
}
