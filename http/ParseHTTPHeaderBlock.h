// Turns the raw header lines of a response into the receiver's calls: per field Header (its
// name lower-cased), the value unfolded into the returned receiver, EndOfHeader.
#pragma once

#include "foundation/core/TextRange.h"
#include "http/HTTPResponseReceiver.h"

void ParseHTTPHeaderBlock(HTTPResponseReceiver& receiver, TextRange headerBlock);
