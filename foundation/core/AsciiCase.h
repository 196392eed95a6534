// ASCII case mapping: one constant table whose first 256 bytes map every byte to its upper-case
// form and whose second 256 map it to its lower-case form. Only 'a'-'z' and 'A'-'Z' change.
// Holds the case functions and the filters CaseLoweringFilter and CaseRaisingFilter.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteWindow.h"
#include "foundation/streams/DataFilter.h"

#include <array>

namespace AsciiCaseDetail {
constexpr std::array<unsigned char, 512> MakeCaseTable() noexcept {
    std::array<unsigned char, 512> table{};
    for (unsigned b = 0; b < 256; ++b) {
        bool small = b >= 'a' && b <= 'z';
        bool capital = b >= 'A' && b <= 'Z';
        table[b] = static_cast<unsigned char>(small ? b - 0x20 : b);
        table[256 + b] = static_cast<unsigned char>(capital ? b + 0x20 : b);
    }
    return table;
}
} // namespace AsciiCaseDetail

inline constexpr std::array<unsigned char, 512> AsciiCaseTable = AsciiCaseDetail::MakeCaseTable();

inline char RaiseAsciiByte(char byte) noexcept {
    return static_cast<char>(AsciiCaseTable[static_cast<unsigned char>(byte)]);
}
inline char LowerAsciiByte(char byte) noexcept {
    return static_cast<char>(AsciiCaseTable[256 + static_cast<unsigned char>(byte)]);
}

// Copy through the table until the input or the output window ends.
void LowerAsciiCase(ConstByteWindow& input, ByteWindow& output) noexcept;
void RaiseAsciiCase(ConstByteWindow& input, ByteWindow& output) noexcept;

// Compares lowered bytes: the first difference decides (first minus second), otherwise the
// shorter text is less; equal texts give 0.
int CompareIgnoringAsciiCase(TextRange a, TextRange b) noexcept;

namespace Ascii {

class CaseLoweringFilter : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow& output) override {
        LowerAsciiCase(input, output);
    }
    // Stateless, so one instance serves every stream.
    static CaseLoweringFilter Instance;
};

class CaseRaisingFilter : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow& output) override {
        RaiseAsciiCase(input, output);
    }
    static CaseRaisingFilter Instance;
};

} // namespace Ascii
