// What an HTTPResponseMaker records of a response.
#pragma once

#include "foundation/core/AutoUString.h"
#include "http/HTTPHeaderMap.h"

#include <cstdint>

struct HTTPResponse {
    std::int32_t statusCode = 0;
    // The reason phrase until the response ends, then the body as text.
    AutoUString<UTF8> text;
    HTTPHeaderMap headers;
};
