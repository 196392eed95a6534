// One-call base64 operations over the streaming encoder and decoder.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

#include <cstdint>
#include <string>
#include <vector>

// Padded base64 of the bytes, without line breaks.
std::string Base64Encode(TextRange bytes);
AutoUString<UTF8> BytesToBase64Text(TextRange bytes);
// Skips every byte outside the alphabet; never fails.
std::vector<std::uint8_t> Base64DecodeToBytes(TextRange text);
std::vector<std::uint8_t> Base64TextToBytes(TextRange text);
