// Parses a whole JSON text into a value tree: reader, parser and tree builder joined.
// Holds ParseJSON and ParseJSONText.
#pragma once

#include "documents/json/JSONValue.h"
#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReader.h"

// Reads everything the reader has, in 4096-byte chunks. Throws InvalidJSON, DataOverflow (a
// number text over 128 bytes) and what the reader throws.
SharingPtr<JSONValue> ParseJSON(DataReader& reader);
SharingPtr<JSONValue> ParseJSONText(TextRange text);
