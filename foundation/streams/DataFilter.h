// A range-to-range transformation: Filter consumes from the input window and produces into the
// output window, advancing both, and may stop early when the output is full. Finish writes what
// is pending at the end of the data; drivers call it again while IsComplete is false. A filter
// that must write and has no room throws DataOverflow.
//
// The base class is a usable pass-through filter.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteWindow.h"

class DataFilter {
public:
    virtual ~DataFilter() = default;
    virtual void Filter(ConstByteWindow& input, ByteWindow& output);
    virtual bool IsComplete() { return true; }
    virtual void Finish(ByteWindow& output) { static_cast<void>(output); }

    // One Filter call over the whole range; nothing for an empty range.
    static void FilterRange(DataFilter& filter, TextRange bytes, ByteWindow& output);
    // A stateless copying filter that every stream may share.
    static DataFilter& PassThrough() noexcept {
        static DataFilter copy;
        return copy;
    }
};
