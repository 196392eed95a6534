// How a test reads a name that the service wrote into a message (win32::NameForMessage): what
// it reads back to, and whether the message stays one line that reads in the order it is held.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// The characters that would end a line or change how the rest of it reads: the control
// characters (line ends among them, U+0085 too), U+2028 and U+2029, and the bidirectional
// controls.
bool ChangesTheLine(char32_t point) noexcept;

// Whether `text` is valid UTF-8 holding no character that changes the line, nor one that would
// make two names read alike: one that shows as nothing (Unicode's Default_Ignorable_Code_Point),
// a blank other than the space (White_Space), or a spelling that canonical composition (NFC)
// would change.
bool IsOneLine(std::string_view text);

// Whether the character alone reads as another spelling: canonical composition changes it.
bool IsAnotherSpelling(char32_t point);

// The UTF-8 of a code point.
std::string Utf8Of(char32_t point);

// What a text written with "%XX" escapes reads back to: each escape as its byte.
std::string ReadBack(std::string_view written);

// The Linux path that a location written into a message names: each '\' that separates a '/',
// then read back.
std::string PathNamedBy(std::string_view location);

// The location a file error's message names first: what stands between ` on "` and the next '"'
// (nothing when there is none).
std::string QuotedLocationIn(std::string_view message);

} // namespace testing_support
