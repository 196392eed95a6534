#include "documents/json/JSONValueMaker.h"

#include "documents/json/JSONErrors.h"

void JSONValueMaker::BeginObject() {
    values_.push_back(MakeSharing<JSONObject>());
}

void JSONValueMaker::BeginArray() {
    values_.push_back(MakeSharing<JSONArray>());
}

void JSONValueMaker::EndKey() {
    keys_.emplace_back(text_.Text());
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
        if (keys_.empty())
            throw NoJSONValue();
        top.AddPair(std::move(keys_.back()), std::move(value));
        keys_.pop_back();
    } else {
        top.AddValue(std::move(value));
    }
}

SharingPtr<JSONValue> JSONValueMaker::Value() const {
    if (values_.empty())
        throw NoJSONValue();
    return values_.back();
}
