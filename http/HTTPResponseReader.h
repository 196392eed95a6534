// Reads one response: the status and the head first, then the body. HTTP error statuses are
// answers, not failures.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReader.h"

#include <cstdint>

class HTTPResponseReader {
public:
    virtual ~HTTPResponseReader() = default;
    virtual std::uint32_t StatusCode() = 0;
    virtual TextRange ReasonPhrase() = 0;
    // The header lines of the response after its status line, up to and with the empty line.
    virtual TextRange HeaderBlock() = 0;
    virtual DataReader& Body() = 0;
};
