#include "win32/NativePath.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <vector>

namespace win32 {

namespace {

bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character that begins `text`, or 0 when none does (a stray or
// missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t ValidCharacterLength(std::string_view text) noexcept {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t at = 2; at < length; ++at)
        if (!IsContinuation(byte(at)))
            return 0;
    return length;
}

// The valid UTF-8 character of `length` bytes that begins `text`, as a code point.
char32_t CodePointOf(std::string_view text, std::size_t length) noexcept {
    static constexpr unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(text[0]) & leadBits[length];
    for (std::size_t at = 1; at < length; ++at)
        point = point << 6 | (static_cast<unsigned char>(text[at]) & 0x3F);
    return point;
}

// The characters a reader could not tell back from a message, or that would change how the
// rest of its line reads: those that end a line, for a terminal or for a Unicode-aware reader
// (U+0085, U+2028, U+2029), the other controls (a terminal takes U+009B as a CSI), the
// bidirectional controls, which show the rest of the line in another order, the '"' that would
// end a quoted location early, and '%', which begins an escape.
struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr CodePointRange escapedRanges[] = {
    {0x00, 0x1F},     // C0 controls, line ends among them
    {0x22, 0x22},     // '"'
    {0x25, 0x25},     // '%'
    {0x7F, 0x9F},     // DEL and the C1 controls, NEL among them
    {0x061C, 0x061C}, // ARABIC LETTER MARK
    {0x200E, 0x200F}, // LEFT-TO-RIGHT and RIGHT-TO-LEFT MARK
    {0x2028, 0x2029}, // LINE and PARAGRAPH SEPARATOR
    {0x202A, 0x202E}, // the embeddings and overrides, and their end
    {0x2066, 0x2069}, // the isolates, and their end
};

// Below the first combining mark (U+0300, whose UTF-8 begins with 0xCC) every character composes
// with nothing and is the composed spelling of itself, and of the characters ICU's sets below
// hold only U+00A0 (White_Space) and U+00AD (Default_Ignorable_Code_Point) go beyond the ranges
// above: no character there needs a look.
constexpr char32_t firstCombiningMark = 0x300;
constexpr unsigned char firstCombiningMarkLead = 0xCC;

bool NeedsEscape(char32_t point, bool separatorsStand) noexcept {
    if (point == '\\')
        return !separatorsStand;
    for (const CodePointRange& range : escapedRanges)
        if (point >= range.first && point <= range.last)
            return true;
    // What shows as nothing (a soft hyphen, the zero-width characters, the word joiner and the
    // invisible operators, a byte order mark, the tag characters, ...) or as a blank other than
    // the space (a no-break, thin or hair space, the ideographic space) would make two names read
    // alike: Unicode's own sets, as ICU knows them.
    if (point < firstCombiningMark)
        return point == 0xA0 || point == 0xAD;
    return u_hasBinaryProperty(static_cast<UChar32>(point), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_hasBinaryProperty(static_cast<UChar32>(point), UCHAR_WHITE_SPACE);
}

// Which characters of `text` to escape besides those NeedsEscape takes: the ones beyond ASCII in
// each run that Unicode's canonical composition (NFC) would change, such as an "e" followed by a
// combining acute accent, which reads as the "\u00E9" of another name, or the Angstrom sign,
// which reads as "\u00C5". A name in that form stands as it is; every other spelling of it shows
// an escape. Runs end where a character begins that composes with nothing before it, so each is
// looked at alone, and only one holding a character that may not stand in that form (its quick
// check is not "yes"), so most names take one look a character. The result is indexed by byte;
// empty when nothing is to be escaped.
std::vector<bool> NotComposedCharacters(std::string_view text) {
    std::vector<bool> marked;
    if (std::none_of(text.begin(), text.end(), [](char byte) {
            return static_cast<unsigned char>(byte) >= firstCombiningMarkLead;
        }))
        return marked;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* composition = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return marked;
    // The character at `at`, or nothing for a byte of no valid character (escaped anyway, and it
    // composes with nothing); `length` its bytes (1 for such a byte).
    const auto characterAt = [&](std::size_t at, std::size_t& length) -> std::optional<char32_t> {
        length = ValidCharacterLength(text.substr(at));
        if (length == 0) {
            length = 1;
            return std::nullopt;
        }
        return CodePointOf(text.substr(at), length);
    };
    const auto beginsRun = [&](const std::optional<char32_t>& point) {
        return !point || *point < firstCombiningMark ||
               unorm2_hasBoundaryBefore(composition, static_cast<UChar32>(*point));
    };
    std::size_t lookedAt = 0; // the end of the last run looked at: runs never overlap
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const std::optional<char32_t> point = characterAt(at, length);
        if (!point || *point < firstCombiningMark ||
            u_getIntPropertyValue(static_cast<UChar32>(*point), UCHAR_NFC_QUICK_CHECK) ==
                UNORM_YES) {
            at += length;
            continue;
        }
        // The run that holds it: from the last character up to it that begins one (a look back
        // over what passed the quick check since the last run) to the next that begins one.
        std::size_t begin = lookedAt;
        for (std::size_t back = lookedAt; back <= at;) {
            std::size_t backLength = 0;
            if (beginsRun(characterAt(back, backLength)))
                begin = back;
            back += backLength;
        }
        std::size_t end = at + length;
        for (std::size_t nextLength = 0; end < text.size(); end += nextLength)
            if (beginsRun(characterAt(end, nextLength)))
                break;
        std::u16string run; // in UTF-16, as ICU takes it; every character of it is valid
        for (std::size_t in = begin; in < end;) {
            std::size_t inLength = 0;
            const char32_t inPoint = *characterAt(in, inLength);
            if (inPoint < 0x10000) {
                run += static_cast<char16_t>(inPoint);
            } else {
                run += static_cast<char16_t>(0xD7C0 + (inPoint >> 10));
                run += static_cast<char16_t>(0xDC00 + (inPoint & 0x3FF));
            }
            in += inLength;
        }
        UErrorCode checked = U_ZERO_ERROR;
        if (!unorm2_isNormalized(composition, run.data(), static_cast<int32_t>(run.size()),
                                 &checked) &&
            U_SUCCESS(checked)) {
            marked.resize(text.size());
            for (std::size_t in = begin; in < end; ++in)
                marked[in] = (text[in] & 0x80) != 0;
        }
        lookedAt = end;
        at = end;
    }
    return marked;
}

std::string Spelled(std::string_view text, bool separatorsStand) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string spelled;
    spelled.reserve(text.size() + 8);
    auto escape = [&](unsigned char byte) {
        spelled += '%';
        spelled += digits[byte >> 4];
        spelled += digits[byte & 0x0F];
    };
    const std::vector<bool> notComposed = NotComposedCharacters(text);
    // Whether the last character written stands as itself within a name: a combining mark after
    // anything else (nothing, a separator, an escape) would sit on what precedes it in the
    // message, the closing '"', the '\' or an escape's last digit ("%0A" and an acute accent
    // would read as "%0\u00C1").
    bool markHasItsBase = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (NeedsEscape(byte, separatorsStand)) {
                escape(byte);
                markHasItsBase = false;
            } else {
                spelled += static_cast<char>(byte);
                markHasItsBase = byte != '\\' && byte != '/';
            }
            ++at;
            continue;
        }
        const std::size_t length = ValidCharacterLength(text.substr(at));
        if (length == 0) {
            escape(byte);
            markHasItsBase = false;
            ++at;
            continue;
        }
        const char32_t point = CodePointOf(text.substr(at), length);
        if ((!notComposed.empty() && notComposed[at]) || NeedsEscape(point, separatorsStand) ||
            (!markHasItsBase && point >= firstCombiningMark &&
             (U_GET_GC_MASK(point) & U_GC_M_MASK) != 0)) {
            // Every byte of it, so that it reads back whole and a cut can keep it whole.
            for (const char part : text.substr(at, length))
                escape(static_cast<unsigned char>(part));
            markHasItsBase = false;
        } else {
            spelled.append(text.substr(at, length));
            markHasItsBase = true; // beyond ASCII: no separator
        }
        at += length;
    }
    return spelled;
}

} // namespace

std::string NativePath(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool IsSpellableName(std::string_view name) noexcept {
    return name.find('\\') == std::string_view::npos;
}

std::string NameForMessage(std::string_view name) {
    return Spelled(name, false);
}

std::string PathForMessage(std::string_view path) {
    return Spelled(path, true);
}

} // namespace win32
