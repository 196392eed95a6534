// A receiver that runs every byte through a filter and passes the output downstream, in fixed
// 1024-byte local buffers.
#pragma once

#include "foundation/streams/DataFilter.h"
#include "foundation/streams/DataReceiver.h"

#include <string>

class DataFilterer : public DataReceiver {
public:
    DataFilterer(DataReceiver& downstream, DataFilter& filter) noexcept
        : downstream_(&downstream), filter_(&filter) {}

    void Start() override { downstream_->Start(); }
    void Receive(TextRange bytes) override;
    void End() override;

private:
    DataReceiver* downstream_;
    DataFilter* filter_;
};

// Start, Receive(bytes), End of a DataFilterer over (receiver, filter).
void FilterData(DataReceiver& receiver, TextRange bytes, DataFilter& filter);

// The filter's output for the whole range, as a new string.
std::string FilterToString(TextRange bytes, DataFilter& filter);
