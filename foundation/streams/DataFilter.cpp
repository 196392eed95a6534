#include "foundation/streams/DataFilter.h"

#include "foundation/streams/ByteTransfer.h"

void DataFilter::Filter(ConstByteWindow& input, ByteWindow& output) {
    FillWindow(output, input);
}

void DataFilter::FilterRange(DataFilter& filter, TextRange bytes, ByteWindow& output) {
    if (bytes.IsEmpty())
        return;
    ConstByteWindow input = InputWindow(bytes);
    filter.Filter(input, output);
}
