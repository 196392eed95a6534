// Writes text as the inside of a JSON string: control bytes, the quotation mark, the apostrophe,
// the slash, the backslash and DEL are escaped; every other byte, 0x80 and up included, is
// written unchanged (UTF-8 is not checked).
#pragma once

#include "foundation/streams/UTextReceiver.h"

class JSONEscaper : public UTextReceiver<UTF8> {
public:
    JSONEscaper() noexcept = default;
    explicit JSONEscaper(UTextReceiver<UTF8>& target) noexcept : target_(&target) {}
    void SetTarget(UTextReceiver<UTF8>& target) noexcept { target_ = &target; }

    void Start() override { target_->Start(); }
    void Receive(TextRange text) override;
    void End() override { target_->End(); }

private:
    UTextReceiver<UTF8>* target_ = nullptr;
};
