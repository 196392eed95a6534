#include "foundation/core/Transcoding.h"

#include "foundation/core/ICUResult.h"
#include "foundation/core/UStringBuilder.h"
#include "foundation/core/WindowsError.h"
#include "foundation/streams/StreamTranscoder.h"
#include "win32/CodePages.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"
#include "win32/ModuleFileName.h"

#include <climits>

namespace {

// Windows takes lengths as int; a longer text is refused as the call itself would refuse it.
int CheckedLength(std::size_t length) {
    if (length > static_cast<std::size_t>(INT_MAX)) {
        win32::SetLastError(win32::ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(length);
}

// Size query, then the conversion into a result of exactly that size. `fail` reports a zero
// result; it may return when the failure is not to be reported (a last error of 0).
template <typename To, typename From, typename Convert, typename Fail>
AutoUString<To> Convert2Pass(UTextRange<From> text, Convert convert, Fail fail) {
    AutoUString<To> result;
    if (text.IsEmpty())
        return result;
    int length = CheckedLength(text.Length());
    // A short text cannot outgrow the inline buffer (UTF-16 needs at most one unit per UTF-8
    // byte, UTF-8 at most three bytes per UTF-16 unit), so one call into it gives the same
    // result as the size query and the conversion.
    constexpr std::size_t growth = sizeof(typename From::Unit) == 1 ? 1 : 3;
    constexpr std::size_t inlineUnits = AutoUString<To>::InlineCapacity;
    auto convertInto = [&](int capacity) {
        result.Allocate(static_cast<std::size_t>(capacity), 0);
        int written = convert(text.begin, length, result.Begin(), capacity);
        if (written == 0) {
            result.Clear();
            fail();
            return;
        }
        result.SetEnd(result.Begin() + written);
    };
    if (length != 0 && text.Length() * growth <= inlineUnits) {
        convertInto(static_cast<int>(inlineUnits));
        return result;
    }
    int size = length == 0 ? 0 : convert(text.begin, length, nullptr, 0);
    if (size == 0) {
        fail();
        return result;
    }
    convertInto(size);
    return result;
}

auto StrictFailure(const char* where) {
    return [where] { throw WindowsCharacterSetResult(win32::GetLastError(), where); };
}

auto LenientFailure() {
    return [] { ThrowLastError(); };
}

auto ToWide(win32::UINT codePage, std::uint32_t flags) {
    return [=](const char* source, int length, char16_t* out, int size) {
        return win32::MultiByteToWideChar(codePage, flags, source, length, out, size);
    };
}

auto FromWide(win32::UINT codePage, std::uint32_t flags) {
    return [=](const char16_t* source, int length, char* out, int size) {
        return win32::WideCharToMultiByte(codePage, flags, source, length, out, size);
    };
}

// A NUL after the text; a text that fills its storage moves to one unit more first.
template <typename E>
AutoUString<E> Terminated(AutoUString<E> text) {
    if (text.Length() == text.Capacity()) {
        AutoUString<E> larger;
        larger.Allocate(text.Length(), text.Length() + 1);
        std::char_traits<typename E::Unit>::copy(larger.Begin(), text.Begin(), text.Length());
        text = std::move(larger);
    }
    *text.End() = 0;
    return text;
}

// Ill-formed UTF-8 is the only thing a UTF-8 to UTF-8 conversion changes: a well-formed text
// is copied, anything else goes the long way through UTF-16 to get U+FFFD substitutions.
// The check is this library's own shortcut, so a failing check must not leave its error behind.
bool IsWellFormedUtf8(TextRange text) {
    const win32::DWORD lastError = win32::GetLastError();
    int length = CheckedLength(text.Length());
    bool wellFormed =
        length != 0 && win32::MultiByteToWideChar(win32::CP_UTF8, win32::MB_ERR_INVALID_CHARS,
                                                  text.begin, length, nullptr, 0) != 0;
    win32::SetLastError(lastError);
    return wellFormed;
}

} // namespace

AutoUString<UTF16> TranscodeU8ToU16(TextRange text) {
    return Convert2Pass<UTF16>(text, ToWide(win32::CP_UTF8, win32::MB_ERR_INVALID_CHARS),
                               StrictFailure("TranscodeU8ToU16"));
}

AutoUString<UTF8> TranscodeU16ToU8(U16TextRange text) {
    return Convert2Pass<UTF8>(text, FromWide(win32::CP_UTF8, win32::WC_ERR_INVALID_CHARS),
                              StrictFailure("TranscodeU16ToU8"));
}

AutoUString<UTF16> WindowsU8ToU16(TextRange text) {
    return Convert2Pass<UTF16>(text, ToWide(win32::CP_UTF8, 0), LenientFailure());
}

AutoUString<UTF8> WindowsU16ToU8(U16TextRange text) {
    return Convert2Pass<UTF8>(text, FromWide(win32::CP_UTF8, 0), LenientFailure());
}

AutoUString<UTF16> WindowsAnsiToU16(TextRange ansiText) {
    return Convert2Pass<UTF16>(ansiText, ToWide(win32::CP_ACP, 0), LenientFailure());
}

AutoUString<UTF8> WindowsU16ToAnsi(U16TextRange text) {
    return Convert2Pass<UTF8>(text, FromWide(win32::CP_ACP, 0), LenientFailure());
}

AutoUString<UTF8> U8ToAnsi(TextRange text) {
    if (win32::GetACP() == win32::CP_UTF8 && (text.IsEmpty() || IsWellFormedUtf8(text)))
        return AutoUString<UTF8>(text);
    return WindowsU16ToAnsi(WindowsU8ToU16(text));
}

AutoUString<UTF8> AnsiToU8(TextRange ansiText) {
    if (win32::GetACP() == win32::CP_UTF8 && (ansiText.IsEmpty() || IsWellFormedUtf8(ansiText)))
        return AutoUString<UTF8>(ansiText);
    return WindowsU16ToU8(WindowsAnsiToU16(ansiText));
}

AutoUString<UTF8> ToAnsiCString(TextRange text) {
    return Terminated(U8ToAnsi(text));
}

std::string ToStdString(TextRange text) {
    AutoUString<UTF8> ansi = U8ToAnsi(text);
    return std::string(ansi.View());
}

AutoUString<UTF16> U16CStringFromU8(TextRange text) {
    return Terminated(U16FromU8(text));
}

AutoUString<UTF16> TerminatedU16Copy(AutoUString<UTF16> text, bool dropLast) {
    if (!dropLast)
        return Terminated(std::move(text));
    if (!text.IsEmpty())
        text.SetEnd(text.End() - 1);
    return text;
}

AutoUString<UTF8> GetModuleFileText(win32::HMODULE module) {
    char16_t buffer[260];
    std::uint32_t length = win32::GetModuleFileNameW(module, buffer, 260);
    if (length == 0) {
        ThrowLastError();
        return AutoUString<UTF8>();
    }
    return U8FromU16(U16TextRange(buffer));
}

AutoUString<UTF8> AsciiToU8(AsciiTextRange text) {
    UStringBuilder<UTF8> builder(4 * text.Length());
    StreamTranscoder<UTF8, USAscii> transcoder(builder);
    transcoder.Start();
    transcoder.Receive(text);
    transcoder.End();
    return builder.TakeText();
}

AutoUString<UTF16> AsciiToU16(AsciiTextRange text) {
    UStringBuilder<UTF16> builder(2 * text.Length());
    StreamTranscoder<UTF16, USAscii> transcoder(builder);
    transcoder.Start();
    transcoder.Receive(text);
    transcoder.End();
    return builder.TakeText();
}
