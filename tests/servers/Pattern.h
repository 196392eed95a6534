// The deterministic content the test servers send for /bytes/N: byte i is i mod 251.
#pragma once

#include <cstddef>
#include <string>

namespace server_tests {

inline std::string Pattern(std::size_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((offset + i) % 251);
    return bytes;
}

} // namespace server_tests
