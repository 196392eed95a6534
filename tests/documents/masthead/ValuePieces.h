// Feeds a header value to a receiver as one piece, cut at every point, and byte by byte, so a
// value maker is proven whatever pieces the MIME layer delivers.
#pragma once

#include "foundation/streams/DataReceiver.h"

#include <functional>
#include <string>
#include <vector>

// Every way of cutting `value` tested here: whole, in two at each point, one byte at a time.
inline std::vector<std::vector<std::string>> PieceSplits(const std::string& value) {
    std::vector<std::vector<std::string>> splits{{value}};
    for (std::size_t cut = 0; cut <= value.size(); ++cut)
        splits.push_back({value.substr(0, cut), value.substr(cut)});
    std::vector<std::string> bytes;
    for (char byte : value)
        bytes.emplace_back(1, byte);
    splits.push_back(bytes);
    return splits;
}

inline void ReceivePieces(DataReceiver& receiver, const std::vector<std::string>& pieces) {
    receiver.Start();
    for (const std::string& piece : pieces)
        receiver.Receive(piece);
    receiver.End();
}
