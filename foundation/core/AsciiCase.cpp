#include "foundation/core/AsciiCase.h"

namespace {

void CopyThrough(const unsigned char* map, ConstByteWindow& input, ByteWindow& output) noexcept {
    std::size_t count = input.Rest().Length();
    if (count > output.Room())
        count = output.Room();
    for (std::size_t i = 0; i < count; ++i)
        output.position[i] = static_cast<char>(map[static_cast<unsigned char>(input.position[i])]);
    input.position += count;
    output.position += count;
}

} // namespace

void LowerAsciiCase(ConstByteWindow& input, ByteWindow& output) noexcept {
    CopyThrough(AsciiCaseTable.data() + 256, input, output);
}

void RaiseAsciiCase(ConstByteWindow& input, ByteWindow& output) noexcept {
    CopyThrough(AsciiCaseTable.data(), input, output);
}

int CompareIgnoringAsciiCase(TextRange a, TextRange b) noexcept {
    std::size_t lengthA = a.Length();
    std::size_t lengthB = b.Length();
    std::size_t common = lengthA < lengthB ? lengthA : lengthB;
    for (std::size_t i = 0; i < common; ++i) {
        int difference = static_cast<unsigned char>(LowerAsciiByte(a.begin[i])) -
                         static_cast<unsigned char>(LowerAsciiByte(b.begin[i]));
        if (difference != 0)
            return difference;
    }
    return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

Ascii::CaseLoweringFilter Ascii::CaseLoweringFilter::Instance;
Ascii::CaseRaisingFilter Ascii::CaseRaisingFilter::Instance;
