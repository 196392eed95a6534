// Random bytes from the crypto library's generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// RAND_bytesFailed when the generator cannot give them (unseeded).
void RandomBytesInto(std::uint8_t* buffer, std::size_t count);
std::vector<std::uint8_t> RandomBytes(std::size_t count);
