// The numeric identifiers of MIME content types on which the message readers switch: the
// top-level type's number (0 to 7) shifted left by 12, or'ed with the subtype's code in the
// table of that type. A subtype missing from its table gets the type's "other" code, one past its
// highest; an unknown top-level type (number 7) gives 0x7000 whatever its subtype. Several names
// may share an identifier (video/mpeg and video/x-mpeg). Names are compared byte for byte, so
// they are looked up lower-cased.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

namespace ContentType {

// Top-level type numbers.
inline constexpr std::int32_t Text = 0;
inline constexpr std::int32_t Image = 1;
inline constexpr std::int32_t Audio = 2;
inline constexpr std::int32_t Video = 3;
inline constexpr std::int32_t Application = 4;
inline constexpr std::int32_t Multipart = 5;
inline constexpr std::int32_t Message = 6;
inline constexpr std::int32_t OtherType = 7;

// The identifiers the readers act on.
inline constexpr std::int32_t TextPlain = 0x0000;
inline constexpr std::int32_t ImageXBmp = 0x1006;
inline constexpr std::int32_t ApplicationPKCS7Signature = 0x4018;
inline constexpr std::int32_t MultipartDigest = 0x5002;
inline constexpr std::int32_t MultipartRelated = 0x5009;
inline constexpr std::int32_t MultipartSigned = 0x500B;
inline constexpr std::int32_t MessageRFC822 = 0x6000;

// "text" 0, "image" 1, "audio" 2, "video" 3, "application" 4, "multipart" 5, "message" 6; 7 for
// any other name.
std::int32_t TopLevelTypeNumber(TextRange name) noexcept;
// The identifier of the subtype within the top-level type `typeNumber` (0 to 7).
std::int32_t Identifier(std::int32_t typeNumber, TextRange subtype) noexcept;

} // namespace ContentType
