// The harnesses' way into a message reader: the bytes through line making and message making, in
// two pieces cut where the input says, so that every split of a line is tried.
#pragma once

#include "documents/mime/MessageMaker.h"
#include "foundation/encoders/LineMaker.h"

#include <cstddef>

inline void FeedMessage(MessageReceiver& receiver, TextRange data, std::size_t cut) {
    MessageMaker message(receiver);
    LineMaker lines(message);
    lines.Start();
    lines.Receive(TextRange(data.begin, data.begin + cut));
    lines.Receive(TextRange(data.begin + cut, data.end));
    lines.End();
}
