// A BIO of the system's own (type 1024, "data writer") that hands every byte written to it to a
// DataWriter, so that a BIO chain such as a cipher's can end in a stream of the system.
#pragma once

#include "crypto/bio/AutoBIO.h"
#include "foundation/streams/DataWriter.h"

// The writer is not owned and must outlive the BIO. An exception of the writer never crosses
// the crypto library: the write fails instead (-1), and the BIO call that made it throws its
// own failure (BIOWriteFailed, FlushBIOFailed).
AutoBIO NewDataWriterBIO(DataWriter& writer);
