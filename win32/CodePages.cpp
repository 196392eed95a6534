#include "win32/CodePages.h"

#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <string>
#include <unicode/ustring.h>

namespace win32 {

namespace {

constexpr UChar32 replacementCharacter = 0xFFFD;

bool IsUtf8CodePage(UINT codePage) {
    return codePage == CP_UTF8 || codePage == CP_ACP;
}

int Fail(DWORD code) {
    SetLastError(code);
    return 0;
}

// Shared checks of both directions; a negative result means "go on".
template <class Source, class Destination>
int CheckArguments(const Source* source, int sourceLength, const Destination* destination,
                   int destinationLength) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destinationLength < 0 ||
        (destination == nullptr && destinationLength != 0) ||
        (destination != nullptr && static_cast<const void*>(source) == destination))
        return Fail(ERROR_INVALID_PARAMETER);
    return -1;
}

// ICU reports the needed size with U_BUFFER_OVERFLOW_ERROR; Windows fails such a call unless it
// was a size query.
int Finish(UErrorCode status, int32_t produced, int destinationLength) {
    if (status == U_BUFFER_OVERFLOW_ERROR && destinationLength == 0)
        return produced;
    if (status == U_BUFFER_OVERFLOW_ERROR)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND)
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (U_FAILURE(status))
        return Fail(ERROR_INVALID_PARAMETER);
    return produced;
}

} // namespace

UINT GetACP() noexcept {
    return CP_UTF8;
}

int MultiByteToWideChar(UINT codePage, std::uint32_t flags, const char* source, int sourceLength,
                        char16_t* destination, int destinationLength) noexcept {
    if (int result = CheckArguments(source, sourceLength, destination, destinationLength);
        result >= 0)
        return result;
    if (!IsUtf8CodePage(codePage))
        return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0)
        return Fail(ERROR_INVALID_FLAGS);
    // Windows counts the terminator of a NUL-terminated source; ICU would stop before it.
    if (sourceLength == -1)
        sourceLength = static_cast<int>(std::char_traits<char>::length(source)) + 1;
    UErrorCode status = U_ZERO_ERROR;
    int32_t produced = 0;
    UChar* target = destinationLength == 0 ? nullptr : reinterpret_cast<UChar*>(destination);
    if (flags & MB_ERR_INVALID_CHARS)
        u_strFromUTF8(target, destinationLength, &produced, source, sourceLength, &status);
    else
        u_strFromUTF8WithSub(target, destinationLength, &produced, source, sourceLength,
                             replacementCharacter, nullptr, &status);
    return Finish(status, produced, destinationLength);
}

int WideCharToMultiByte(UINT codePage, std::uint32_t flags, const char16_t* source,
                        int sourceLength, char* destination, int destinationLength,
                        const char* defaultChar, bool* usedDefaultChar) noexcept {
    if (int result = CheckArguments(source, sourceLength, destination, destinationLength);
        result >= 0)
        return result;
    if (!IsUtf8CodePage(codePage) || defaultChar != nullptr || usedDefaultChar != nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0)
        return Fail(ERROR_INVALID_FLAGS);
    if (sourceLength == -1)
        sourceLength = static_cast<int>(std::char_traits<char16_t>::length(source)) + 1;
    UErrorCode status = U_ZERO_ERROR;
    int32_t produced = 0;
    char* target = destinationLength == 0 ? nullptr : destination;
    const UChar* from = reinterpret_cast<const UChar*>(source);
    if (flags & WC_ERR_INVALID_CHARS)
        u_strToUTF8(target, destinationLength, &produced, from, sourceLength, &status);
    else
        u_strToUTF8WithSub(target, destinationLength, &produced, from, sourceLength,
                           replacementCharacter, nullptr, &status);
    return Finish(status, produced, destinationLength);
}

} // namespace win32
