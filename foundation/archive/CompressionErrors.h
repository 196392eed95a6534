// Failures of the compression filter and the compressed-file reader. None carries data; each
// reports its type name.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/FormatError.h"

// zlib refused to set up a stream.
class ZlibInitError : public DebuggableException {};

// zlib rejected the data: corrupt input, a stream cut short, a missing dictionary, no memory.
class ZlibError : public DebuggableException {};

// A compressed file produced more bytes than its reader was allowed to trust.
class UntrustedByteLimitExceeded : public DebuggableException {};

// A file that should be compressed does not start with the signature.
class FileStartingBytesNotRecognized : public FormatError {};
