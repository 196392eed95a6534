// Passes every stream operation to each of its receivers in order, with the same bytes.
#pragma once

#include "foundation/streams/DataReceiver.h"

#include <array>
#include <cstddef>

template <std::size_t N>
class DataTee : public DataReceiver {
public:
    explicit DataTee(const std::array<DataReceiver*, N>& receivers) noexcept
        : receivers_(receivers) {}

    void Start() override {
        for (DataReceiver* receiver : receivers_)
            receiver->Start();
    }
    void Receive(TextRange bytes) override {
        for (DataReceiver* receiver : receivers_)
            receiver->Receive(bytes);
    }
    void End() override {
        for (DataReceiver* receiver : receivers_)
            receiver->End();
    }

private:
    std::array<DataReceiver*, N> receivers_;
};
