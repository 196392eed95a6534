// The events of a JSON text, in text order. A key's text arrives between BeginKey and EndKey,
// a string value's between BeginString and EndString, each as zero or more Characters pieces of
// unescaped UTF-8.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

class JSONReceiver {
public:
    virtual ~JSONReceiver() = default;
    virtual void Start() = 0;
    virtual void End() = 0;
    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    virtual void BeginKey() = 0;
    virtual void EndKey() = 0;
    virtual void BeginString() = 0;
    virtual void EndString() = 0;
    virtual void Characters(TextRange text) = 0;
    virtual void Integer(std::int64_t value) = 0;
    virtual void Float(double value) = 0;
    virtual void Bool(bool value) = 0;
    virtual void Null() = 0;
};
