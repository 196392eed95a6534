// Certificates: the owning holder, reading and writing them as DER and PEM, and the queries
// other parts of the system make of them (subject names, serial number).
#pragma once

#include "crypto/OpenSSLHolder.h"
#include "foundation/core/TextRange.h"
#include "foundation/files/FileLocation.h"

#include <cstdint>
#include <openssl/x509.h>
#include <string>

// Moved, never copied: DuplicateX509 makes a copy.
using AutoX509 = OpenSSLHolder<X509, X509_free>;

// CreateX509Failed when the bytes are not one DER certificate (or 2 GiB and more).
AutoX509 CreateX509(TextRange der);
// An empty holder for null; DuplicateX509_Failed.
AutoX509 DuplicateX509(const X509* certificate);
// The first certificate of the BIO's PEM text; PEMReadX509Failed when there is none.
AutoX509 ReadX509PEMFromBIO(BIO* bio);
// PEMWriteX509Failed.
void WriteX509PEM(BIO* bio, X509* certificate);
// The certificate as PEM text, the empty text for none; PEMWriteX509Failed.
std::string CertificateToPEMText(X509* certificate);
// The first certificate of PEM text in memory, or of a PEM file; OpenSSLNotInitialized before
// the crypto set-up, BIO_read_filenameFailed for a file that cannot be opened.
AutoX509 ReadX509FromPEM(TextRange pem);
AutoX509 ReadX509FromPEMFile(const FileLocation& path);

// The bytes of the first name entry with the NID, as stored whatever their string type (no
// conversion), valid while the certificate lives; empty when there is no such entry.
TextRange GetNameEntryText(const X509_NAME* name, int nid);
// The subject's commonName and organizationName; empty for a null certificate.
TextRange GetSubjectCommonName(const X509* certificate);
TextRange GetSubjectOrganizationName(const X509* certificate);

// The serial number as a signed 32-bit value: a magnitude of up to four bytes gives its
// two's-complement reading (negated for a negative serial), a wider one -1. The error queue is
// left as it was. SerialNumberFailed for no certificate or one without a serial number.
std::int32_t GetX509SerialNumber(const X509* certificate);
// The serial number's whole value in decimal, "-" before a negative one: modern CAs issue
// serials of up to 20 bytes, which the signed 32-bit reading cannot hold. SerialNumberFailed as
// above.
std::string GetX509SerialNumberText(const X509* certificate);
