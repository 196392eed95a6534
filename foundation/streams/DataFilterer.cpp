#include "foundation/streams/DataFilterer.h"

#include "foundation/streams/StringReceiver.h"

namespace {
constexpr std::size_t bufferSize = 1024;
}

void DataFilterer::Receive(TextRange bytes) {
    if (bytes.IsEmpty())
        return;
    ConstByteWindow input = InputWindow(bytes);
    char buffer[bufferSize];
    do {
        ByteWindow output(buffer, buffer + bufferSize);
        const char* before = input.position;
        filter_->Filter(input, output);
        downstream_->Receive(output.Done());
        // A filter that has finished its own stream (an inflater past its end) takes no more
        // bytes; stop rather than offer them for ever.
        if (input.position == before && output.position == output.origin)
            break;
    } while (input.position < input.end);
}

void DataFilterer::End() {
    char buffer[bufferSize];
    while (!filter_->IsComplete()) {
        ByteWindow output(buffer, buffer + bufferSize);
        filter_->Finish(output);
        downstream_->Receive(output.Done());
        // A filter that stays incomplete without writing anything would hold End for ever.
        if (output.position == output.origin)
            break;
    }
    downstream_->End();
}

void FilterData(DataReceiver& receiver, TextRange bytes, DataFilter& filter) {
    DataFilterer filterer(receiver, filter);
    DataReceiver::ReceiveAll(filterer, bytes);
}

std::string FilterToString(TextRange bytes, DataFilter& filter) {
    std::string result;
    StringReceiver receiver(result);
    FilterData(receiver, bytes, filter);
    return result;
}
