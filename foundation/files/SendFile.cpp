#include "foundation/files/SendFile.h"

#include "foundation/files/FileReadingLoop.h"

#include <memory>
#include <optional>

namespace {

void Send(const FileLocation& location, DataReceiver& receiver, std::uint64_t from,
          std::optional<std::uint64_t> to, VoidCallable* perChunk, std::span<char> buffer) {
    receiver.Start();
    WindowsPlatform::FileReadingPath path(location);
    FileReadingLoop loop =
        to ? FileReadingLoop(buffer, path, from, *to) : FileReadingLoop(buffer, path, from);
    for (; loop.HasChunk(); loop.Next()) {
        receiver.Receive(loop.Chunk());
        if (perChunk)
            perChunk->Call();
    }
    path.Close();
    receiver.End();
}

} // namespace

void SendFileTo(const FileLocation& location, DataReceiver& receiver, std::uint64_t from,
                VoidCallable* perChunk) {
    char buffer[SendFileChunkSize];
    Send(location, receiver, from, std::nullopt, perChunk, buffer);
}

void SendFileTo(const FileLocation& location, DataReceiver& receiver, std::uint64_t from,
                std::span<char> buffer) {
    Send(location, receiver, from, std::nullopt, nullptr, buffer);
}

void SendFileSectionTo(const FileLocation& location, DataReceiver& receiver, std::uint64_t from,
                       std::uint64_t to, VoidCallable* perChunk) {
    char buffer[SendFileChunkSize];
    Send(location, receiver, from, to, perChunk, buffer);
}

std::string ReadFileToStdString(const FileLocation& location) {
    WindowsPlatform::FileReadingPath path(location);
    auto buffer = std::make_unique<char[]>(ReadFileToStringChunkSize);
    std::string contents;
    // Sized once: appending chunk by chunk then never moves the text.
    contents.reserve(static_cast<std::size_t>(path.Size()));
    for (FileReadingLoop loop({buffer.get(), ReadFileToStringChunkSize}, path, 0); loop.HasChunk();
         loop.Next())
        contents.append(loop.Chunk().View());
    return contents;
}
