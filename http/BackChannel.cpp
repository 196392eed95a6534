#include "http/BackChannel.h"

#include "foundation/time/MonotonicClock.h"
#include "http/SocketError.h"

#include <algorithm>
#include <string_view>
#include <utility>

BackChannel::BackChannel() noexcept : queue_(storage_, QueueCapacity), filler_(queue_) {
    writer_.SetTarget(filler_);
}

void BackChannel::QueueFiller::Receive(TextRange bytes) {
    queue_.Append(bytes.begin, std::min(bytes.Length(), queue_.Room()));
}

void BackChannel::Prepare() {
    open_ = false;
    socket_ = win32::INVALID_SOCKET;
    queue_.Clear();
    received_ = 0;
    start_ = MonotonicNow();
    active_ = &writer_;
    active_->Start();
}

bool BackChannel::IsRequestedBy(TextRange headerBlock) noexcept {
    return headerBlock.View().find(BackChannelRequestLine) != std::string_view::npos;
}

void BackChannel::Open(win32::SOCKET socket) noexcept {
    socket_ = socket;
    open_ = active_ != nullptr;
}

void BackChannel::ChunkArrived(std::uint64_t size, Duration now) {
    if (!open_)
        return;
    active_->Record(static_cast<std::int64_t>(received_), size, now - start_);
    received_ += size;
    TextRange queued(queue_.Base(), queue_.Fill());
    SocketSend(socket_, queued, 0);
    queue_.Consume(static_cast<std::size_t>(queued.begin - queue_.Base()));
}

void BackChannel::Finish() {
    if (active_ == nullptr)
        return;
    open_ = false;
    std::exchange(active_, nullptr)->End();
}
