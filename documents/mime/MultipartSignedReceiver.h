// The receiver of a multipart/signed message split without verification: one line receiver for
// the signed content, one for each signature part.
#pragma once

#include "documents/mime/IgnoreLineReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <set>

class MultipartSignedReceiver {
public:
    virtual ~MultipartSignedReceiver() = default;
    virtual void Start() {}
    // The signed content's receiver; `micalg` holds the digest NIDs the message names.
    virtual LineReceiver& ContentPart(std::set<int> micalg) {
        static_cast<void>(micalg);
        return IgnoreLineReceiver::Instance();
    }
    virtual LineReceiver& SignaturePart() { return IgnoreLineReceiver::Instance(); }
    virtual void End() {}
};
