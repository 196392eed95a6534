#include "documents/json/JSONValue.h"

#include "documents/json/JSONErrors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>

void JSONValue::AddValue(SharingPtr<JSONValue> value) {
    class CannotAddJSONValue : public DebuggableException {};
    value.Reset();
    throw CannotAddJSONValue();
}

void JSONValue::AddPair(CopiedUString<UTF8> key, SharingPtr<JSONValue> value) {
    class CannotAddJSONPair : public DebuggableException {};
    static_cast<void>(key);
    value.Reset();
    throw CannotAddJSONPair();
}

namespace {

// The first member whose key is not below `key`.
template <typename Members>
auto LowerBound(Members& members, TextRange key) {
    return std::lower_bound(
        members.begin(), members.end(), key,
        [](const auto& member, TextRange text) { return TextLess(member.first.Text(), text); });
}

// Room for `count` more children, growing geometrically so that queuing stays linear; throws
// std::bad_alloc before anything has moved.
void MakeRoom(std::vector<SharingPtr<JSONValue>>& pending, std::size_t count) {
    if (pending.capacity() - pending.size() < count)
        pending.reserve(std::max(pending.size() + count, 2 * pending.capacity()));
}

// The order of TextLess as a three-way comparison; most keys differ in their first byte.
int CompareKeys(TextRange a, TextRange b) noexcept {
    const std::size_t lengthA = a.Length();
    const std::size_t lengthB = b.Length();
    const std::size_t common = std::min(lengthA, lengthB);
    if (common != 0 && a.begin[0] != b.begin[0])
        return static_cast<unsigned char>(a.begin[0]) < static_cast<unsigned char>(b.begin[0]) ? -1
                                                                                               : 1;
    const int bytes = common == 0 ? 0 : std::memcmp(a.begin, b.begin, common);
    if (bytes != 0)
        return bytes;
    return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

} // namespace

void JSONContainer::ReleaseChildren(std::vector<SharingPtr<JSONValue>>& pending) noexcept {
    while (!pending.empty()) {
        SharingPtr<JSONValue> value = std::move(pending.back());
        pending.pop_back();
        // Only the last holder may empty a container; a shared one stays whole for the others.
        if (value && value->isContainer_ && value.IsUnique()) {
            try {
                value->MoveChildrenInto(pending);
            } catch (const std::bad_alloc&) {
                // No room to queue its children: they are released with it, by recursion.
            }
        }
    }
}

JSONObject::~JSONObject() {
    std::vector<SharingPtr<JSONValue>> pending;
    try {
        MoveChildrenInto(pending);
    } catch (const std::bad_alloc&) {
        return; // the members are released by the map's own destructor
    }
    ReleaseChildren(pending);
}

void JSONObject::AddPair(CopiedUString<UTF8> key, SharingPtr<JSONValue> value) {
    auto found = LowerBound(members_, key.Text());
    if (found != members_.end() && TextEquals(found->first.Text(), key.Text()))
        found->second = std::move(value);
    else
        members_.emplace(found, std::move(key), std::move(value));
}

void JSONObject::AddPairs(std::span<PendingPair> pairs) {
    const std::size_t count = pairs.size();
    // Sort positions by (key, position): equal keys stay in source order, so the last of each
    // run is the pair that wins.
    std::uint32_t inlineOrder[32];
    std::vector<std::uint32_t> heapOrder;
    if (count > std::size(inlineOrder))
        heapOrder.resize(count);
    const std::span<std::uint32_t> order =
        heapOrder.empty() ? std::span(inlineOrder, count) : std::span(heapOrder);
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int comparison = CompareKeys(pairs[a].key, pairs[b].key);
        return comparison < 0 || (comparison == 0 && a < b);
    });
    if (!members_.empty()) {
        for (std::uint32_t index : order)
            AddPair(CopiedUString<UTF8>(pairs[index].key), std::move(pairs[index].value));
        return;
    }
    members_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PendingPair& pair = pairs[order[i]];
        if (i + 1 < count && TextEquals(pair.key, pairs[order[i + 1]].key))
            continue;
        members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(pair.key),
                              std::forward_as_tuple(std::move(pair.value)));
    }
}

const SharingPtr<JSONValue>* JSONObject::Find(TextRange key) const {
    auto found = LowerBound(members_, key);
    if (found == members_.end() || !TextEquals(found->first.Text(), key))
        return nullptr;
    return &found->second;
}

void JSONContainer::Dispose(SharingPtr<JSONValue>& child,
                            std::vector<SharingPtr<JSONValue>>& pending) {
    if (child && child->isContainer_ && child.IsUnique())
        pending.push_back(std::move(child));
    else
        child.Reset();
}

void JSONObject::MoveChildrenInto(std::vector<SharingPtr<JSONValue>>& pending) {
    MakeRoom(pending, members_.size());
    for (auto& member : members_)
        Dispose(member.second, pending);
}

JSONArray::~JSONArray() {
    ReleaseChildren(values_);
}

void JSONArray::MoveChildrenInto(std::vector<SharingPtr<JSONValue>>& pending) {
    MakeRoom(pending, values_.size());
    for (auto& value : values_)
        Dispose(value, pending);
    values_.clear();
}

void JSONObject::Accept(JSONValueVisitor& visitor) const {
    visitor.Object(*this);
}
void JSONArray::Accept(JSONValueVisitor& visitor) const {
    visitor.Array(*this);
}
void JSONString::Accept(JSONValueVisitor& visitor) const {
    visitor.String(*this);
}
void JSONInteger::Accept(JSONValueVisitor& visitor) const {
    visitor.Integer(*this);
}
void JSONFloat::Accept(JSONValueVisitor& visitor) const {
    visitor.Float(*this);
}
void JSONBool::Accept(JSONValueVisitor& visitor) const {
    visitor.Bool(*this);
}
void JSONNull::Accept(JSONValueVisitor& visitor) const {
    visitor.Null(*this);
}

const JSONObject& AsJSONObject(const SharingPtr<JSONValue>& value) {
    if (!value || !value->IsObject())
        throw JSONTypeMismatch();
    return static_cast<const JSONObject&>(*value);
}

void GetJSONString(const SharingPtr<JSONValue>& value, AutoUString<UTF8>& text) {
    const auto* string = dynamic_cast<const JSONString*>(value.get());
    if (string == nullptr)
        throw JSONTypeMismatch();
    text = string->Text();
}
