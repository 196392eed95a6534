// Fills a caller's fixed buffer through a filter: Start moves the window's position back to its
// origin, Receive writes what fits and drops the rest. The owner aims it at a window and a filter
// before use, and reads the text back as the window's [origin, position).
// Holds BufferFiller and NullBufferFiller.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/streams/ByteWindow.h"
#include "foundation/streams/DataFilter.h"
#include "foundation/streams/DataReceiver.h"

// A BufferFiller was used before it was given a window and a filter.
class NullBufferFiller : public DebuggableException {};

class BufferFiller : public DataReceiver {
public:
    BufferFiller() noexcept = default;
    BufferFiller(ByteWindow& window, DataFilter& filter) noexcept
        : window_(&window), filter_(&filter) {}
    void Aim(ByteWindow& window, DataFilter& filter) noexcept {
        window_ = &window;
        filter_ = &filter;
    }

    void Start() override;
    void Receive(TextRange bytes) override;

private:
    ByteWindow* window_ = nullptr;
    DataFilter* filter_ = nullptr;
};
