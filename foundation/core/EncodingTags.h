// Tags that name the encoding of a run of code units. They carry no data; they only select the
// code-unit type of the string and range templates.
#pragma once

struct UTF8 {
    using Unit = char;
};

struct UTF16 {
    using Unit = char16_t;
};

// 8-bit units whose values must stay within 0 to 0x7F.
struct USAscii {
    using Unit = char;
};
