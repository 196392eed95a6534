// Recorded stream events without the boundaries of the pieces they arrived in: an event that
// continues a piece of the same kind as the one before it is joined to it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// `events` are texts like "T:abc"; each prefix names a kind of piece ("T:", "C:").
inline std::vector<std::string> JoinPieces(const std::vector<std::string>& events,
                                           std::initializer_list<std::string_view> prefixes) {
    std::vector<std::string> joined;
    for (const std::string& event : events) {
        bool continued = false;
        for (std::string_view prefix : prefixes) {
            if (event.starts_with(prefix) && !joined.empty() && joined.back().starts_with(prefix)) {
                joined.back() += event.substr(prefix.size());
                continued = true;
                break;
            }
        }
        if (!continued)
            joined.push_back(event);
    }
    return joined;
}

} // namespace testing_support
