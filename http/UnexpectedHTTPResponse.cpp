#include "http/UnexpectedHTTPResponse.h"

#include "foundation/core/FormatOverrideContext.h"
#include "foundation/core/MessageTemplate.h"
#include "foundation/encoders/Numerals.h"

namespace {

constexpr char MessagePattern[] = "Unexpected HTTP response: {statusCode} {reasonPhrase}";

} // namespace

UnexpectedHTTPResponse::UnexpectedHTTPResponse(std::uint32_t statusCode, TextRange reasonPhrase)
    : ExceptionPL(ExpandTemplate2(FormatString(MessagePattern, MessagePattern).text,
                                  FormatUInt32(statusCode), reasonPhrase)),
      statusCode_(static_cast<std::int32_t>(statusCode)), reasonPhrase_(reasonPhrase) {}
