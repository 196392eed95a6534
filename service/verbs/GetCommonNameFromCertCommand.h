// "--getCommonNameFromCert PATH": prints the common name of the subject of the first
// certificate in a PEM file, its bytes as the certificate stores them (an empty line when the
// subject has none).
#pragma once

#include "foundation/core/TextRange.h"

// 0 once the line is printed; the failures of the crypto set-up and of reading the file (missing,
// unreadable, not PEM) reach the caller.
int GetCommonNameFromCertCommand(TextRange path);
