// Unpacks a "##SC001" archive below a target directory.
//
// An archive is a plain entry stream, or the signature "##SC001" and a zero byte, a 4-byte
// header word and the entry stream as one zlib stream. Each entry record is: an optional '2'
// (the name is UTF-8, else it is in the ANSI code page), the kind ('_': 4-byte size, '1':
// 8-byte size), the name length (0 ends the archive) and name, the time length and time text,
// the little-endian size and the content. A name ending with a separator is a directory.
//
// No entry can leave the target: names are resolved by ResolveRelativeLocation. Nor is an entry
// written on or below a file system mounted below the target (a folder, or a file bound there):
// what is mounted there wins, and one line per mount point says how many entries were skipped.
#pragma once

#include "foundation/files/FileLocation.h"
#include "foundation/streams/DataReader.h"

#include <cstdint>

// Reads the archive file (not shared with writers) and extracts it. `byteLimit` bounds the
// bytes a compressed archive may inflate to, its 12 header bytes included; 0 means none.
void ExtractArchiveFile(const FileLocation& archive, const FileLocation& target,
                        std::uint64_t byteLimit = 0);
// Extracts the archive that `source` delivers. Entries are written in order; a failure ends
// the extraction with its exception and leaves the entries written before it.
void ExtractArchive(DataReader& source, const FileLocation& target, std::uint64_t byteLimit = 0);

// Whole seconds towards the past with the lowest bit cleared (file times keep two-second steps);
// values before the range's earliest even second get that second.
std::int64_t RoundDownToEvenSecond(std::int64_t microseconds);
