// Where the system's paths become Linux paths. The code above the stand-in speaks the system's
// own paths, in which '\' and '/' both separate; every call of the stand-in that takes a path
// turns it with `NativePath`, and nothing else does. What follows from it is kept here too:
// a Linux name holding a '\' cannot be spelled in such a path (the '\' would separate), so the
// directory search, which hands out paths, never reports one; walks that reach entries from
// their folders' handles do, and write every name into a message in the one escaped form below.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The Linux path of one of the system's paths, also for libraries that open files themselves
// (SQLite, libuv).
std::string NativePath(std::string_view path);

// Whether a name in a Linux directory can be spelled in one of the system's paths.
bool IsSpellableName(std::string_view name) noexcept;

// A name in a Linux directory as a message writes it inside one of the system's paths, so that
// the location reads back to exactly one name, on one line, in the order it is held: each byte
// of a character a reader could not tell back, or that would change how the rest of the line
// reads, is written "%XX" (its value in upper-case hexadecimal): a control character (0x00 to
// 0x1F, 0x7F to U+009F, so U+0085 too), U+2028 and U+2029, a bidirectional control (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), a character that shows as nothing
// (Unicode's Default_Ignorable_Code_Point: U+00AD, U+200B to U+200D, U+2060 to U+2064, U+FEFF,
// the variation selectors, the tag characters, ...), a blank other than the space (White_Space:
// U+00A0, U+2000 to U+200A, U+3000, ...), each character beyond ASCII of a run that canonical
// composition (NFC) would change, which reads as the composed spelling of another name, a
// combining mark with no character of its name standing before it, which would sit on what the
// message holds there, a byte of no valid UTF-8 character, a '\', which would separate, a '"',
// which would end a quoted location, and '%' itself. Every other character stands as it is
// ("sessions\abc" is written "sessions%5Cabc", "50%\x" "50%25%5Cx", "x" and a line feed "x%0A",
// U+2028 "%E2%80%A8", "cfg" U+200B ".json" "cfg%E2%80%8B.json", "e" U+0301 "e%CC%81").
std::string NameForMessage(std::string_view name);

// A path as a message writes it: every name in it as NameForMessage writes it, and the '\' and
// '/' between them as they are.
std::string PathForMessage(std::string_view path);

} // namespace win32
