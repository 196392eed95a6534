#include "documents/json/JSONValueMaker.h"

#include "documents/json/JSONErrors.h"

void JSONValueMaker::Open(SharingPtr<JSONValue> container, JSONObject* object) {
    open_.push_back({std::move(container), object, pairs_.size()});
}

void JSONValueMaker::BeginObject() {
    SharingPtr<JSONObject> object = MakeSharing<JSONObject>();
    JSONObject* raw = object.get();
    Open(std::move(object), raw);
}

void JSONValueMaker::BeginArray() {
    Open(MakeSharing<JSONArray>(), nullptr);
}

void JSONValueMaker::EndObject() {
    if (open_.empty() || open_.back().object == nullptr || KeyPending())
        throw NoJSONValue();
    const std::size_t first = open_.back().firstPair;
    // The keys' text is complete now, so their ranges stay put while the object takes them.
    for (std::size_t i = first; i < pairs_.size(); ++i)
        pairs_[i].key =
            TextRange(keyText_.Begin() + keys_[i].begin, keyText_.Begin() + keys_[i].end);
    open_.back().object->AddPairs(std::span(pairs_).subspan(first));
    if (first < pairs_.size())
        keyText_.SetEnd(keyText_.Begin() + keys_[first].begin);
    pairs_.resize(first);
    keys_.resize(first);
    Close();
}

void JSONValueMaker::EndArray() {
    // An object's pairs wait on the pair stack: only EndObject may close it.
    if (open_.empty() || open_.back().object != nullptr)
        throw NoJSONValue();
    Close();
}

void JSONValueMaker::Close() {
    SharingPtr<JSONValue> container = std::move(open_.back().container);
    open_.pop_back();
    Add(std::move(container));
}

void JSONValueMaker::BeginKey() {
    keyBegin_ = keyText_.Length();
    collector_ = &keyText_;
}

void JSONValueMaker::EndKey() {
    const std::size_t keyEnd = keyText_.Length();
    if (open_.empty() || open_.back().object == nullptr || KeyPending()) {
        keyText_.SetEnd(keyText_.Begin() + keyBegin_);
        throw NoJSONValue();
    }
    pairs_.push_back({TextRange(), nullptr});
    keys_.push_back({keyBegin_, keyEnd});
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

void JSONValueMaker::Add(SharingPtr<JSONValue> value) {
    if (open_.empty()) {
        // The first value is the root; anything after it has nowhere to go.
        if (root_)
            throw NoJSONValue();
        root_ = std::move(value);
        return;
    }
    OpenContainer& top = open_.back();
    if (top.object != nullptr) {
        if (!KeyPending())
            throw NoJSONValue();
        pairs_.back().value = std::move(value);
    } else {
        top.container->AddValue(std::move(value));
    }
}

SharingPtr<JSONValue> JSONValueMaker::Value() const {
    if (!root_)
        throw NoJSONValue();
    return root_;
}
