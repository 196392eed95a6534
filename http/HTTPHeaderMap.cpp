#include "http/HTTPHeaderMap.h"

#include <atomic>

namespace {

// What an entry and each value slot cost beyond their text, as the estimate counts them.
constexpr std::uint64_t EntryOverhead = 120;
constexpr std::uint64_t ValueSlotOverhead = 96;

std::atomic<std::uint32_t> sizeLimit{0xFFFFFFFF};

// What a copy of the text reserves: the inline buffer, or exactly its length beyond that.
std::uint64_t CopyReserve(TextRange text) noexcept {
    return std::max<std::uint64_t>(text.Length(), AutoUString<UTF8>::InlineCapacity);
}

} // namespace

HTTPHeadersTooLarge::HTTPHeadersTooLarge()
    : ExceptionPL(TextRange("The maximun allowed size for HTTP headers has been reached.")) {}

std::uint32_t HTTPHeaderSizeLimit() noexcept {
    return sizeLimit.load(std::memory_order_relaxed);
}

void SetHTTPHeaderSizeLimit(std::uint32_t bytes) noexcept {
    sizeLimit.store(bytes, std::memory_order_relaxed);
}

std::uint64_t HTTPHeaderMap::EntryEstimate(const CopiedUString<UTF8>& name,
                                           const Values& values) const {
    std::uint64_t estimate = name.Length() + EntryOverhead + ValueSlotOverhead * values.capacity();
    for (const auto& value : values)
        estimate += value.Length();
    return estimate;
}

void HTTPHeaderMap::Add(TextRange name, TextRange value) {
    if (estimate_ + CopyReserve(name) + CopyReserve(value) > HTTPHeaderSizeLimit())
        throw HTTPHeadersTooLarge();
    auto [entry, inserted] = entries_.try_emplace(CopiedUString<UTF8>(name));
    const std::uint64_t before = inserted ? 0 : EntryEstimate(entry->first, entry->second);
    entry->second.emplace_back(value);
    estimate_ += EntryEstimate(entry->first, entry->second) - before;
}

const HTTPHeaderMap::Values* HTTPHeaderMap::Find(TextRange name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
}

void HTTPHeaderMap::Clear() noexcept {
    entries_.clear();
    estimate_ = 0;
}
