// A heap array whose size is fixed at construction.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteWindow.h"

#include <cstddef>
#include <memory>

class ByteBuffer {
public:
    explicit ByteBuffer(std::size_t size) : bytes_(new char[size]), size_(size) {}

    char* Begin() noexcept { return bytes_.get(); }
    char* End() noexcept { return bytes_.get() + size_; }
    const char* Begin() const noexcept { return bytes_.get(); }
    const char* End() const noexcept { return bytes_.get() + size_; }
    std::size_t Size() const noexcept { return size_; }
    TextRange Bytes() const noexcept { return TextRange(Begin(), End()); }
    ByteWindow Window() noexcept { return ByteWindow(Begin(), End()); }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};
