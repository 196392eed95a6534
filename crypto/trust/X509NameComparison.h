// The comparison of certificate names that the signature checks use: lenient where authorities
// re-issued certificates with edited names (case and blanks of PrintableString values, the case
// of e-mail addresses, entries of the "CustomActions:" and "CustomRetrievedProperties:" kinds).
#pragma once

#include "foundation/core/TextRange.h"

#include <openssl/x509.h>

// Negative, 0 or positive, walking both names from their last entry towards their first and
// passing over skipped entries. Entries are compared by string type, value, set index and
// object. A walk that skips past the first entry of a name ends there. Certificates are
// untrusted input: any two names compare without reading outside them.
int CompareX509Names(const X509_NAME* p, const X509_NAME* q);

// A PrintableString value that is a prefix of, or begins with, "CustomActions:" or
// "CustomRetrievedProperties:" (the empty value too).
bool IsSkippedNameEntry(const X509_NAME_ENTRY* entry);

// Ignoring leading and trailing white space and the case of letters; runs of white space where
// both have white space compare as one.
int ComparePrintableStrings(TextRange x, TextRange y);
// The shorter first; otherwise the first pair of bytes that differs after lower-casing.
int CompareIgnoringCase(TextRange x, TextRange y);
