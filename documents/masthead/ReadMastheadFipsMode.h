// Whether the masthead requires FIPS-mode cryptography: the one question answered before the
// crypto library is loaded (the answer chooses its build), so the signature cannot be looked at.
#pragma once

#include "foundation/files/FileLocation.h"

// True when the signed content's "x-zel-require-fips-cryptography" field is a number other than
// 0; a missing, empty, malformed or out-of-range value is false. The file's FileIOError;
// NotASignedMessage when it is not multipart/signed; NotAMasthead; InvalidMIMEData (and
// DataOverflow) for a malformed Content-Type.
bool ReadMastheadFipsMode(const FileLocation& location);
