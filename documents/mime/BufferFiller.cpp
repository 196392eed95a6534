#include "documents/mime/BufferFiller.h"

void BufferFiller::Start() {
    if (window_ == nullptr || filter_ == nullptr)
        throw NullBufferFiller();
    window_->position = window_->origin;
}

void BufferFiller::Receive(TextRange bytes) {
    if (window_ == nullptr || filter_ == nullptr)
        throw NullBufferFiller();
    ConstByteWindow input = InputWindow(bytes);
    // A filter may stop before the input or the room is used up; a call that moves neither ends
    // the filling.
    while (input.position < input.end && !window_->IsFull()) {
        const char* consumed = input.position;
        char* produced = window_->position;
        filter_->Filter(input, *window_);
        if (input.position == consumed && window_->position == produced)
            break;
    }
}
