#include "crypto/tls/TLSCipherList.h"

#include "foundation/core/AutoUString.h"
#include "foundation/core/Transcoding.h"
#include "foundation/threads/Locks.h"

namespace {

struct TLSCipherList {
    AutoUString<UTF8> text{DefaultTLSCipherList};
    win32::SRWLOCK lock;
};

// Never destroyed: connections may be set up while the process exits.
TLSCipherList& ProcessCipherList() {
    static TLSCipherList& list = *new TLSCipherList;
    return list;
}

} // namespace

void SetTLSCipherList(TextRange text) {
    AutoUString<UTF8> value =
        text.IsEmpty() ? AutoUString<UTF8>(DefaultTLSCipherList) : UTF8ToSystemCodePage(text);
    TLSCipherList& list = ProcessCipherList();
    const SRWExclusiveLock lock(list.lock);
    list.text = std::move(value);
}

std::string GetTLSCipherList() {
    TLSCipherList& list = ProcessCipherList();
    const SRWSharedLock lock(list.lock);
    return std::string(list.text.View());
}
