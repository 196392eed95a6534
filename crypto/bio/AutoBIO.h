// Owning holders of BIOs and BIO chains, and the BIO calls that throw the crypto failure named
// after them instead of returning a result to test.
#pragma once

#include "crypto/OpenSSLHolder.h"
#include "foundation/core/TextRange.h"
#include "foundation/files/FileLocation.h"

#include <functional>
#include <openssl/bio.h>
#include <string>

// A chain's holder frees it link by link from its head.
void FreeBIOChain(BIO* head) noexcept;

using AutoBIO = OpenSSLHolder<BIO, BIO_free>;
using AutoBIOChain = OpenSSLHolder<BIO, FreeBIOChain>;

// NewBIOFailed when the library gives none.
AutoBIO NewBIO(const BIO_METHOD* method);
// A read-only BIO over the bytes, which are not copied and must outlive it. NewBIOFailed also
// for a range the library cannot count (2 GiB and more).
AutoBIO NewMemoryBIO(TextRange bytes);
// A file BIO reading the file, which it closes; the descriptor is not inherited by child
// processes. Only a file is opened, never blocking: a folder, a device or a pipe without a writer
// fails at once. BIO_read_filenameFailed ("no such file") for a missing file; the file error of
// the opening (FileIOError, with the location) for any other failure.
AutoBIO OpenFileBIOForReading(const FileLocation& path);

// Writes every byte: a write the BIO takes only in part throws BIOWriteFailed like a failed one,
// so no byte is lost unnoticed. Nothing happens for an empty range.
void WriteToBIO(BIO* bio, TextRange bytes);
// FlushBIOFailed when the flush fails (a cipher BIO's final block could not be written).
void FlushBIO(BIO* bio);

// What `write` puts into a new memory BIO, as text. The BIO's buffer is wiped when it is freed,
// so the texts of keys leave no copy behind but the one returned.
std::string TextWrittenToMemoryBIO(const std::function<void(BIO*)>& write);
