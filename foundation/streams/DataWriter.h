// The simplest push side: takes byte ranges and nothing else.
#pragma once

#include "foundation/core/TextRange.h"

class DataWriter {
public:
    virtual void Write(TextRange bytes) = 0;

protected:
    ~DataWriter() = default;
};
