// Drivers that send a file, or a section of it, into a receiver or a string, chunk by chunk
// with fixed buffers. The file is opened for reading without write sharing.
#pragma once

#include "foundation/files/FileLocation.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/threads/Callable.h"

#include <cstdint>
#include <span>
#include <string>

// Start; each chunk of [from, end of file) to Receive, then `perChunk` when given; End.
void SendFileTo(const FileLocation& location, DataReceiver& receiver, std::uint64_t from = 0,
                VoidCallable* perChunk = nullptr);
// The same in chunks as large as the caller's buffer, for receivers that go faster on larger ones.
void SendFileTo(const FileLocation& location, DataReceiver& receiver, std::uint64_t from,
                std::span<char> buffer);
// The same for the bytes [from, to); a file that ends first raises
// FileReadingLoopEndOfFileError after the bytes it has.
void SendFileSectionTo(const FileLocation& location, DataReceiver& receiver, std::uint64_t from,
                       std::uint64_t to, VoidCallable* perChunk = nullptr);
// The whole file.
std::string ReadFileToStdString(const FileLocation& location);

inline constexpr std::size_t SendFileChunkSize = 4096;
inline constexpr std::size_t ReadFileToStringChunkSize = 65568;
