// A response with a status its receiver does not accept.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"

#include <cstdint>

class UnexpectedHTTPResponse : public ExceptionPL {
public:
    // "Unexpected HTTP response: {statusCode} {reasonPhrase}".
    UnexpectedHTTPResponse(std::uint32_t statusCode, TextRange reasonPhrase);

    std::int32_t StatusCode() const noexcept { return statusCode_; }
    TextRange ReasonPhrase() const noexcept { return reasonPhrase_; }

private:
    std::int32_t statusCode_;
    AutoUString<UTF8> reasonPhrase_;
};
