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
    keys_.clear();
    pairValues_.clear();
    for (std::size_t i = first; i < pairs_.size(); ++i) {
        keys_.emplace_back(keyText_.Begin() + pairs_[i].keyBegin,
                           keyText_.Begin() + pairs_[i].keyEnd);
        pairValues_.push_back(std::move(pairs_[i].value));
    }
    static_cast<JSONObject&>(*values_.back()).AddPairs(keys_, pairValues_);
    if (first < pairs_.size())
        keyText_.SetEnd(keyText_.Begin() + pairs_[first].keyBegin);
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(first), pairs_.end());
    pairValues_.clear();
    firstPairs_.pop_back();
    EndContainer();
}

void JSONValueMaker::BeginArray() {
    values_.push_back(MakeSharing<JSONArray>());
}

void JSONValueMaker::BeginKey() {
    keyBegin_ = keyText_.Length();
    collector_ = &keyText_;
}

void JSONValueMaker::EndKey() {
    const std::size_t keyEnd = keyText_.Length();
    if (firstPairs_.empty() || KeyPending()) {
        keyText_.SetEnd(keyText_.Begin() + keyBegin_);
        throw NoJSONValue();
    }
    pairs_.push_back({keyBegin_, keyEnd, nullptr});
}

void JSONValueMaker::BeginString() {
    string_ = MakeSharing<JSONString>();
    collector_ = &string_->text_;
}

void JSONValueMaker::EndString() {
    collector_ = &keyText_;
    Add(std::move(string_));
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

void JSONValueMaker::EndArray() {
    // An object's pairs wait on the pair stack: only EndObject may close it.
    if (!values_.empty() && values_.back()->IsObject())
        throw NoJSONValue();
    EndContainer();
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
        pairs_.back().value = std::move(value);
    } else {
        top.AddValue(std::move(value));
    }
}

bool JSONValueMaker::KeyPending() const noexcept {
    return !firstPairs_.empty() && pairs_.size() > firstPairs_.back() && !pairs_.back().value;
}

SharingPtr<JSONValue> JSONValueMaker::Value() const {
    if (values_.empty())
        throw NoJSONValue();
    return values_.back();
}
