// Feeds a header value to a receiver as one piece, cut at every point, and byte by byte, so a
// value maker is proven whatever pieces the MIME layer delivers; and whole texts in pieces.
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

// The text in pieces of `pieceSize` bytes (0: whole), framed by Start and End.
inline void ReceiveInPiecesOf(DataReceiver& receiver, const std::string& text,
                              std::size_t pieceSize) {
    receiver.Start();
    const std::size_t step = pieceSize == 0 ? text.size() + 1 : pieceSize;
    for (std::size_t at = 0; at < text.size(); at += step)
        receiver.Receive(TextRange(std::string_view(text).substr(at, step)));
    receiver.End();
}

inline void ReceivePieces(DataReceiver& receiver, const std::vector<std::string>& pieces) {
    receiver.Start();
    for (const std::string& piece : pieces)
        receiver.Receive(piece);
    receiver.End();
}
