// Adapters between byte streams and text receivers. The labeller takes bytes as UTF-8 text
// without checking them; the remover hands text on as its bytes.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/UTextReceiver.h"

template <typename E>
class TextEncodingDataLabeller;

template <>
class TextEncodingDataLabeller<UTF8> : public DataReceiver {
public:
    explicit TextEncodingDataLabeller(UTextReceiver<UTF8>& receiver) noexcept
        : receiver_(&receiver) {}
    void Start() override { receiver_->Start(); }
    void Receive(TextRange bytes) override { receiver_->Receive(bytes); }
    void End() override { receiver_->End(); }

private:
    UTextReceiver<UTF8>* receiver_;
};

template <typename E>
class TextEncodingDataRemover;

template <>
class TextEncodingDataRemover<UTF8> : public UTextReceiver<UTF8> {
public:
    explicit TextEncodingDataRemover(DataReceiver& receiver) noexcept : receiver_(&receiver) {}
    void Start() override { receiver_->Start(); }
    void Receive(TextRange text) override { receiver_->Receive(text); }
    void End() override { receiver_->End(); }

private:
    DataReceiver* receiver_;
};
