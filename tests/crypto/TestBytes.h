// Bytes in the crypto tests: constants written in hex, and byte vectors handed on as ranges.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline TextRange Range(const std::vector<std::uint8_t>& bytes) {
    auto begin = reinterpret_cast<const char*>(bytes.data());
    return TextRange(begin, begin + bytes.size());
}
