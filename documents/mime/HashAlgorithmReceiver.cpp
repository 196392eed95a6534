#include "documents/mime/HashAlgorithmReceiver.h"

#include "crypto/digests/HashAlgorithmNames.h"
#include "foundation/core/AsciiCase.h"
#include "foundation/streams/DataStreamErrors.h"

void HashAlgorithmReceiver::Start() {
    length_ = 0;
    nids_->clear();
}

void HashAlgorithmReceiver::Receive(TextRange bytes) {
    for (char byte : bytes.View()) {
        if (static_cast<unsigned char>(byte) <= 0x20)
            continue;
        if (byte == ',') {
            EndName();
            continue;
        }
        if (length_ == NameCapacity)
            throw DataOverflow();
        name_[length_++] = LowerAsciiByte(byte);
    }
}

void HashAlgorithmReceiver::End() {
    EndName();
}

void HashAlgorithmReceiver::EndName() {
    if (const int nid = HashAlgorithmNID(TextRange(name_, name_ + length_)); nid != 0)
        nids_->insert(nid);
    length_ = 0;
}
