// The back channel of a download under dynamic throttling: when the response head carries
// "x-zel-sendbackchannel: 1", the client tells the server when each chunk of the body arrived
// by writing arrival-time records on the response's own connection. Records that do not fit the
// 1024-byte queue are dropped; what the socket does not take now waits for the next chunk.
#pragma once

#include "foundation/streams/ByteQueue.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/time/Duration.h"
#include "http/ArrivalTimeWriter.h"
#include "win32/Sockets.h"

#include <cstdint>

inline constexpr char BackChannelRequestLine[] = "x-zel-sendbackchannel: 1";

class BackChannel {
public:
    static constexpr std::size_t QueueCapacity = 1024;

    BackChannel() noexcept;
    BackChannel(const BackChannel&) = delete;
    BackChannel& operator=(const BackChannel&) = delete;

    // Starts the records (the opening byte is queued) and the clock, closed.
    void Prepare();
    // Whether the response head asked for the channel.
    static bool IsRequestedBy(TextRange headerBlock) noexcept;
    // Records go out on `socket` from now on.
    void Open(win32::SOCKET socket) noexcept;
    bool IsOpen() const noexcept { return open_; }
    // Records the chunk and sends what is queued; socket failures throw.
    void ChunkArrived(std::uint64_t size, Duration now);
    // Ends the records; nothing more is sent.
    void Finish();

private:
    // Appends to the queue what fits in it.
    class QueueFiller : public DataReceiver {
    public:
        explicit QueueFiller(ByteQueue& queue) noexcept : queue_(queue) {}
        void Start() override { queue_.Clear(); }
        void Receive(TextRange bytes) override;

    private:
        ByteQueue& queue_;
    };

    char storage_[QueueCapacity];
    ByteQueue queue_;
    QueueFiller filler_;
    ArrivalTimeWriter writer_;
    ArrivalTimeReceiver* active_ = nullptr;
    Duration start_ = 0;
    std::uint64_t received_ = 0;
    win32::SOCKET socket_ = win32::INVALID_SOCKET;
    bool open_ = false;
};
