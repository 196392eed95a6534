// A message that should be multipart/signed is of another type (or has no Content-Type): it
// carries no signature at all, so it is refused as one without a verified signature, with no
// cause of its own.
#pragma once

#include "crypto/pkcs7/SignatureErrors.h"

class NotASignedMessage : public NoVerifiedSignature {
public:
    NotASignedMessage() = default;
};
