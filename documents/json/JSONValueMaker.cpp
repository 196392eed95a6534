#include "documents/json/JSONValueMaker.h"

#include "documents/json/JSONErrors.h"

void JSONValueMaker::BeginObject() {
    firstPairs_.push_back(pairs_.size());
    values_.push_back(MakeSharing<JSONObject>());
}

void JSONValueMaker::EndObject() {
    if (values_.empty() || !values_.back()->IsObject() || KeyPending())
        throw NoJSONValue();
    const std::size_t first = firstPairs_.back();
    static_cast<JSONObject&>(*values_.back()).AddPairs(std::span(pairs_).subspan(first));
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(first), pairs_.end());
    firstPairs_.pop_back();
    EndContainer();
}

void JSONValueMaker::BeginArray() {
    values_.push_back(MakeSharing<JSONArray>());
}

void JSONValueMaker::EndKey() {
    if (firstPairs_.empty() || KeyPending())
        throw NoJSONValue();
    pairs_.emplace_back(CopiedUString<UTF8>(text_.Text()), nullptr);
}

void JSONValueMaker::EndString() {
    Add(MakeSharing<JSONString>(text_.Text()));
}

void JSONValueMaker::Integer(std::int64_t value) {
    Add(MakeSharing<JSONInteger>(value));
}

void JSONValueMaker::Float(double value) {
    Add(MakeSharing<JSONFloat>(value));
}

void JSONValueMaker::Bool(bool value) {
    Add(MakeSharing<JSONBool>(value));
}

void JSONValueMaker::Null() {
    Add(MakeSharing<JSONNull>());
}

void JSONValueMaker::EndContainer() {
    if (values_.empty())
        throw NoJSONValue();
    SharingPtr<JSONValue> container = std::move(values_.back());
    values_.pop_back();
    Add(std::move(container));
}

void JSONValueMaker::Add(SharingPtr<JSONValue> value) {
    if (values_.empty()) {
        values_.push_back(std::move(value));
        return;
    }
    JSONValue& top = *values_.back();
    if (top.IsObject()) {
        if (!KeyPending())
            throw NoJSONValue();
        pairs_.back().second = std::move(value);
    } else {
        top.AddValue(std::move(value));
    }
}

bool JSONValueMaker::KeyPending() const noexcept {
    return !firstPairs_.empty() && pairs_.size() > firstPairs_.back() && !pairs_.back().second;
}

SharingPtr<JSONValue> JSONValueMaker::Value() const {
    if (values_.empty())
        throw NoJSONValue();
    return values_.back();
}
