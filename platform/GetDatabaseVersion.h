// The schema version of the management platform's database that this build speaks, handed
// to the Node.js application, and the parsing of dotted version texts.
#pragma once

#include "foundation/core/TextRange.h"

#include <array>
#include <cstdint>
#include <string>

struct DottedVersion {
    std::array<std::uint16_t, 4> components{};
    int count = 4;
    bool valid = true;
};

struct DatabaseVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string text;
};

// Up to four components separated by '.' or ','; each at most 65535. An empty text is valid
// (four zeros); anything else that is not a digit or separator makes the text invalid.
DottedVersion ParseDottedVersion(TextRange text);

// "Dideduzoze " followed by a dotted version; anything else is a requirement failure.
DatabaseVersion ParseDatabaseVersion(TextRange text);

// The version this build speaks, parsed once.
const DatabaseVersion& CurrentDatabaseVersion();
