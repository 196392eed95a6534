// Reads a whole masthead file, in one pass, into a SignedMasthead: the multipart/signed message
// whose signed content is the masthead; its signatures must verify and be accepted by the
// masthead's signature policy for the accepted kinds of signers (MastheadSignerKind; the service
// reads action-site mastheads).
#pragma once

#include "documents/masthead/SignedMasthead.h"
#include "foundation/files/FileLocation.h"
#include "foundation/streams/DataReader.h"

#include <cstdint>

// Failures: the file's FileIOError; NotASignedMessage when the file is not multipart/signed;
// NotAMasthead; InvalidMIMEData for a malformed Content-Type, DataOverflow for a "micalg" name
// over 20 bytes; RequiredValueWouldOverflow; and NoAuthorizedSignature or NoVerifiedSignature,
// with the refusal of the last signer as cause.
// The operator list and the text are filled only once the signature is accepted, from the bytes
// it covers. What was filled before a failure stays; the caller discards the masthead.
void ReadMastheadFile(SignedMasthead& masthead, const FileLocation& location,
                      std::int32_t acceptedKinds);
// The same over the bytes of a reader (the file opened for reading, others may read it too).
void ReadMasthead(SignedMasthead& masthead, DataReader& reader, std::int32_t acceptedKinds);
