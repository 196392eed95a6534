// How a masthead file can fail to be one.
// Holds NotAMasthead and RequiredValueWouldOverflow.
#pragma once

#include "foundation/core/DebuggableException.h"

// The signed content, or a message nested in it, is neither multipart/related of the masthead
// type nor multipart/signed (or nests signed layers deeper than a masthead ever does).
class NotAMasthead : public DebuggableException {};

// A part lies beyond 4294967295 bytes into the file.
class RequiredValueWouldOverflow : public DebuggableException {};
