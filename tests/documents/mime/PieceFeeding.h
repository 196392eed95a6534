// Feeds a text to a stage in pieces: whole, cut at every point, and byte by byte, so a test can
// show that the result does not depend on where the pieces end.
#pragma once

#include "foundation/encoders/LineMaker.h"
#include "foundation/streams/DataReceiver.h"

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

using Pieces = std::vector<std::string>;

// The text whole, in two pieces cut at each point, and one byte a piece.
inline std::vector<Pieces> EveryCut(const std::string& text) {
    std::vector<Pieces> cuts{{text}};
    for (std::size_t first = 0; first <= text.size(); ++first)
        cuts.push_back({text.substr(0, first), text.substr(first)});
    Pieces bytes;
    for (char byte : text)
        bytes.emplace_back(1, byte);
    cuts.push_back(bytes);
    return cuts;
}

inline void Feed(DataReceiver& receiver, const Pieces& pieces) {
    receiver.Start();
    for (const std::string& piece : pieces)
        receiver.Receive(TextRange(piece));
    receiver.End();
}

// The pieces through a LineMaker into `lines`.
inline void FeedLines(LineReceiver& lines, const Pieces& pieces) {
    LineMaker maker(lines);
    Feed(maker, pieces);
}

} // namespace testing_support
