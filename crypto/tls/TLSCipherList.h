// The cipher list that every TLS connection of the HTTP client hands to the TLS library: the
// masthead's text when it has one, otherwise the default. It governs TLS 1.2 and older only;
// TLS 1.3 suites have a setting of their own in the library, which this list does not touch.
#pragma once

#include "foundation/core/TextRange.h"

#include <string>

inline constexpr char DefaultTLSCipherList[] = "HIGH:!ADH:!AECDH:!kDH:!kECDH:!PSK:!SRP";

// Replaces the list with the text in the ANSI code page, or with the default when the text is
// empty. Nothing is validated here; the TLS library judges the text at each connection.
void SetTLSCipherList(TextRange text);
// A copy of the current list; a change applies to the connections set up after it.
std::string GetTLSCipherList();
