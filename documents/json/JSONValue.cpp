#include "documents/json/JSONValue.h"

#include "documents/json/JSONErrors.h"

#include <algorithm>
#include <iterator>
#include <new>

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

// Room for `count` more children, growing geometrically so that queuing stays linear; throws
// std::bad_alloc before anything has moved.
void MakeRoom(std::vector<SharingPtr<JSONValue>>& pending, std::size_t count) {
    if (pending.capacity() - pending.size() < count)
        pending.reserve(std::max(pending.size() + count, 2 * pending.capacity()));
}

} // namespace

void JSONContainer::ReleaseChildren(std::vector<SharingPtr<JSONValue>>& pending) noexcept {
    while (!pending.empty()) {
        SharingPtr<JSONValue> value = std::move(pending.back());
        pending.pop_back();
        // Only the last holder may empty a container; a shared one stays whole for the others.
        if (value.IsUnique()) {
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
    auto found = members_.lower_bound(key.Text());
    if (found != members_.end() && TextEquals(found->first.Text(), key.Text()))
        found->second = std::move(value);
    else
        members_.emplace_hint(found, std::move(key), std::move(value));
}

const SharingPtr<JSONValue>* JSONObject::Find(TextRange key) const {
    auto found = members_.lower_bound(key);
    if (found == members_.end() || !TextEquals(found->first.Text(), key))
        return nullptr;
    return &found->second;
}

void JSONObject::MoveChildrenInto(std::vector<SharingPtr<JSONValue>>& pending) {
    MakeRoom(pending, members_.size());
    for (auto& member : members_) {
        if (member.second)
            pending.push_back(std::move(member.second));
    }
}

JSONArray::~JSONArray() {
    ReleaseChildren(values_);
}

void JSONArray::MoveChildrenInto(std::vector<SharingPtr<JSONValue>>& pending) {
    MakeRoom(pending, values_.size());
    std::move(values_.begin(), values_.end(), std::back_inserter(pending));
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
