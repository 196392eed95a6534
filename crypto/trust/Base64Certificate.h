// Certificates kept as the base64 text of their DER, as the embedded trust data keeps them.
#pragma once

#include "crypto/x509/AutoX509.h"

// Bytes outside the base64 alphabet (line breaks) are passed over. CreateX509Failed when the
// bytes are not one DER certificate.
AutoX509 DecodeBase64Certificate(TextRange base64);
