#include "foundation/core/Transcoding.h"

#include "foundation/RecordingReceivers.h"
#include "foundation/core/ICUResult.h"
#include "foundation/core/LocaleNumbers.h"
#include "foundation/core/UStringBuilder.h"
#include "foundation/core/UpperCase.h"
#include "foundation/streams/StreamTranscoder.h"
#include "foundation/streams/StringReceiver.h"
#include "foundation/streams/TextEncodingDataAdapters.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unicode/utypes.h>

namespace {

std::u16string Wide(const AutoUString<UTF16>& s) {
    return std::u16string(s.View());
}
std::string Narrow(const AutoUString<UTF8>& s) {
    return std::string(s.View());
}

struct IllFormedUtf8 {
    std::string bytes;
    std::u16string substituted;
};

const IllFormedUtf8 illFormedUtf8[] = {
    {"\x80", u"\uFFFD"},
    {"ok\xC3", u"ok\uFFFD"},
    {"\xC0\x80", u"\uFFFD\uFFFD"},
    {"\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a\xFE"
     "b",
     u"a\uFFFDb"},
    // Past the inline size: the two-call path.
    {std::string(100, 'a') + "\x80", std::u16string(100, u'a') + u"\uFFFD"},
};

TEST(Transcoding, StrictUtf8FailsWhereLenientSubstitutes) {
    for (const auto& c : illFormedUtf8) {
        EXPECT_THROW(TranscodeU8ToU16(c.bytes), WindowsCharacterSetResult);
        EXPECT_EQ(Wide(WindowsU8ToU16(c.bytes)), c.substituted);
        // The ANSI code page is UTF-8: ill-formed bytes become U+FFFD there too.
        EXPECT_EQ(Narrow(AnsiToU8(c.bytes)), Narrow(WindowsU16ToU8(c.substituted)));
        EXPECT_EQ(ToStdString(c.bytes), Narrow(WindowsU16ToU8(c.substituted)));
    }
}

TEST(Transcoding, LenientConversionsLeaveTheLastErrorAlone) {
    // A successful conversion sets no error, also when it substitutes ill-formed bytes, so a
    // message made between a failed call and its report keeps the call's error.
    for (const auto& c : illFormedUtf8) {
        win32::SetLastError(win32::ERROR_ACCESS_DENIED);
        AnsiToU8(c.bytes);
        U8ToAnsi(c.bytes);
        ToStdString(c.bytes);
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_ACCESS_DENIED)
            << testing::PrintToString(c.bytes);
    }
    win32::SetLastError(0);
}

TEST(Transcoding, StrictFailureNamesTheCodeAndTheCall) {
    try {
        TranscodeU8ToU16(TextRange("\x80"));
        FAIL() << "no exception";
    } catch (const WindowsCharacterSetResult& e) {
        EXPECT_STREQ(e.what(), "WindowsCharacterSetResult: Error 1113 (No mapping for the Unicode "
                               "character exists in the target multi-byte code page.) in "
                               "TranscodeU8ToU16");
        EXPECT_EQ(std::string(e.MessageText().View()), e.what());
        EXPECT_EQ(e.Code(), 1113);
        EXPECT_FALSE(e.Succeeded());
        EXPECT_EQ(e.IcuCode(), 0);
    }
}

TEST(Transcoding, LoneSurrogatesFailStrictlyAndAreSubstitutedLeniently) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"a\xDFFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string(30, u'z') + u"\xD800", std::string(30, 'z') + "\xEF\xBF\xBD"},
    };
    for (const auto& [units, substituted] : cases) {
        try {
            TranscodeU16ToU8(units);
            ADD_FAILURE() << "no exception";
        } catch (const WindowsCharacterSetResult& e) {
            EXPECT_EQ(e.Code(), 1113);
            EXPECT_TRUE(std::string(e.what()).ends_with(" in TranscodeU16ToU8"));
        }
        EXPECT_EQ(Narrow(WindowsU16ToU8(units)), substituted);
        EXPECT_EQ(Narrow(WindowsU16ToAnsi(units)), substituted);
    }
}

TEST(Transcoding, WellFormedTextRoundTrips) {
    const std::string text = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80";
    AutoUString<UTF16> wide = U16FromU8(text);
    EXPECT_EQ(Wide(wide), u"Gr\u00FC\u00DFe \u20AC \U0001F600");
    EXPECT_EQ(Narrow(U8FromU16(wide)), text);
    EXPECT_EQ(Narrow(ConvertToU8(wide)), text);
    EXPECT_EQ(Narrow(ConvertToU8Copy(text)), text);
    EXPECT_EQ(Narrow(U8ToAnsi(text)), text);
    EXPECT_EQ(Narrow(WindowsU16ToU8(WindowsAnsiToU16(text))), text);
}

TEST(Transcoding, EmptyInputsGiveEmptyResults) {
    EXPECT_TRUE(TranscodeU8ToU16(TextRange()).IsEmpty());
    EXPECT_TRUE(TranscodeU16ToU8(U16TextRange()).IsEmpty());
    EXPECT_TRUE(WindowsU8ToU16(TextRange("")).IsEmpty());
    EXPECT_TRUE(WindowsU16ToAnsi(U16TextRange()).IsEmpty());
    EXPECT_TRUE(U8ToAnsi(TextRange()).IsEmpty());
    EXPECT_TRUE(AnsiToU8(TextRange(static_cast<const char*>(nullptr))).IsEmpty());
    EXPECT_TRUE(AsciiToU8(AsciiTextRange()).IsEmpty());
    EXPECT_TRUE(ToUpperCase(TextRange()).IsEmpty());
    AutoUString<UTF8> terminated = ToAnsiCString(TextRange());
    EXPECT_EQ(*terminated.End(), '\0');
}

TEST(Transcoding, ResultsAreSizedExactly) {
    std::string inlineText(64, 'a');
    AutoUString<UTF8> ansi = U8ToAnsi(inlineText);
    EXPECT_EQ(ansi.Capacity(), 64u);
    EXPECT_FALSE(ansi.IsOnHeap());
    AutoUString<UTF8> terminated = ToAnsiCString(inlineText);
    EXPECT_EQ(terminated.Capacity(), 65u);
    EXPECT_EQ(terminated.Length(), 64u);
    EXPECT_EQ(*terminated.End(), '\0');

    std::string longText(65, 'b');
    AutoUString<UTF16> wide = U16FromU8(longText);
    EXPECT_EQ(wide.Capacity(), 65u);
    AutoUString<UTF16> wideTerminated = U16CStringFromU8(longText);
    EXPECT_EQ(wideTerminated.Capacity(), 66u);
    EXPECT_EQ(*wideTerminated.End(), u'\0');
    EXPECT_EQ(U16FromU8(inlineText).Capacity(), 64u);
    std::u16string euros21(21, u'\u20AC'), euros22(22, u'\u20AC');
    AutoUString<UTF8> inlineEuros = U8FromU16(euros21);
    EXPECT_EQ(inlineEuros.Length(), 63u);
    EXPECT_EQ(inlineEuros.Capacity(), 64u);
    AutoUString<UTF8> heapEuros = U8FromU16(euros22);
    EXPECT_EQ(heapEuros.Length(), 66u);
    EXPECT_EQ(heapEuros.Capacity(), 66u);
    AutoUString<UTF16> shortTerminated = U16CStringFromU8(TextRange("abc"));
    EXPECT_EQ(shortTerminated.Capacity(), 64u);
    EXPECT_EQ(*shortTerminated.End(), u'\0');
}

TEST(Transcoding, TerminatedU16CopyAddsOrDropsTheTerminator) {
    const char16_t units[] = u"ab";
    AutoUString<UTF16> withNul(units, units + 3);
    EXPECT_EQ(Wide(TerminatedU16Copy(withNul, true)), u"ab");
    AutoUString<UTF16> added = TerminatedU16Copy(AutoUString<UTF16>(u"xy"));
    EXPECT_EQ(Wide(added), u"xy");
    EXPECT_EQ(*added.End(), u'\0');
}

TEST(Transcoding, ModuleFileTextIsTheExecutable) {
    std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_LT(expected.size(), 260u);
    EXPECT_EQ(Narrow(GetModuleFileText()), expected);
}

TEST(StreamTranscoder, StagesAsciiAndFlushesBeforeTheBufferFills) {
    std::string text(5000, 'x');
    struct Case {
        bool wide;
        std::vector<std::size_t> pieces;
    } cases[] = {{false, {4093, 907}}, {true, {2047, 2047, 906}}};
    for (const auto& c : cases) {
        std::vector<std::size_t> pieces;
        if (c.wide) {
            struct Recorder : UTextReceiver<UTF16> {
                std::vector<std::size_t>* pieces;
                std::u16string text;
                void Receive(U16TextRange t) override {
                    pieces->push_back(t.Length());
                    text.append(t.View());
                }
            } recorder;
            recorder.pieces = &pieces;
            StreamTranscoder<UTF16, USAscii> transcoder(recorder);
            transcoder.Start();
            transcoder.Receive(AsciiTextRange(text));
            transcoder.End();
            EXPECT_EQ(recorder.text, std::u16string(5000, u'x'));
        } else {
            struct Recorder : UTextReceiver<UTF8> {
                std::vector<std::size_t>* pieces;
                std::string text;
                void Receive(TextRange t) override {
                    pieces->push_back(t.Length());
                    text.append(t.View());
                }
            } recorder;
            recorder.pieces = &pieces;
            StreamTranscoder<UTF8, USAscii> transcoder(recorder);
            transcoder.Start();
            transcoder.Receive(AsciiTextRange(text));
            transcoder.End();
            EXPECT_EQ(recorder.text, text);
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(StreamTranscoder, RejectsBytesAboveAscii) {
    EXPECT_EQ(Narrow(AsciiToU8(AsciiTextRange("plain ascii"))), "plain ascii");
    EXPECT_EQ(Wide(AsciiToU16(AsciiTextRange("plain"))), u"plain");
    EXPECT_THROW(AsciiToU8(AsciiTextRange("caf\xC3\xA9")), InvalidTextEncoding);
    EXPECT_THROW(AsciiToU16(AsciiTextRange("\x80")), InvalidTextEncoding);
    EXPECT_EQ(std::string(InvalidTextEncoding().what()), "class InvalidTextEncoding");
}

TEST(UpperCase, MapsThroughIcuIncludingTheRetryPath) {
    struct Case {
        std::string text;
        std::string upper;
    } cases[] = {
        {"abc", "ABC"},
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},
        // U+0390 grows from 2 to 6 bytes: five of them still fit in 64 bytes...
        {std::string(5 * 2, ' '), ""},
        // ...forty of them (80 bytes) grow to 240 and need the second call.
        {std::string(40 * 2, ' '), ""},
    };
    for (auto& c : cases) {
        if (c.upper.empty()) {
            std::size_t count = c.text.size() / 2;
            c.text.clear();
            for (std::size_t i = 0; i < count; ++i) {
                c.text += "\xCE\x90";
                c.upper += "\xCE\x99\xCC\x88\xCC\x81";
            }
        }
        EXPECT_EQ(Narrow(ToUpperCase(c.text)), c.upper);
    }
}

TEST(LocaleNumbers, GroupsByTheUsersLocale) {
    EXPECT_EQ(Narrow(FormatUnsignedForLocale(0)), "0");
    EXPECT_EQ(Narrow(FormatUnsignedForLocale(999)), "999");
    EXPECT_EQ(Narrow(FormatUnsignedForLocale(1234567)), "1,234,567");
    EXPECT_EQ(Narrow(FormatUnsignedForLocale(UINT64_MAX)), "18,446,744,073,709,551,615");
    EXPECT_EQ(Narrow(FormatNumberForLocale(TextRange("1234"), 2)), "1,234.00");
    EXPECT_EQ(Narrow(FormatNumberForLocale(TextRange("-1234"), 0)), "-1,234");
    // Text the system cannot format comes back as it was.
    EXPECT_EQ(Narrow(FormatNumberForLocale(TextRange("12x"), 0)), "12x");
}

TEST(LocaleNumbers, GroupingTextBecomesItsDigits) {
    EXPECT_EQ(GroupingFromLocaleText(TextRange("3;0")), 3u);
    EXPECT_EQ(GroupingFromLocaleText(TextRange("3;2;0")), 32u);
    EXPECT_EQ(GroupingFromLocaleText(TextRange("")), 0u);
}

TEST(ICUResult, DescribesCodeNameAndPlace) {
    ICUResult plain(U_INVALID_CHAR_FOUND, "ucnv_convert");
    EXPECT_STREQ(plain.what(), "UErrorCode=10 [U_INVALID_CHAR_FOUND] in ucnv_convert");
    EXPECT_FALSE(plain.Succeeded());
    ICUResult warning(U_USING_DEFAULT_WARNING, "");
    EXPECT_STREQ(warning.what(), "UErrorCode=4294967169 [U_USING_DEFAULT_WARNING]");
    EXPECT_TRUE(warning.Succeeded());
    CharacterSetResult named(U_ILLEGAL_ARGUMENT_ERROR, "x", "ISO-8859-1", "bad byte");
    EXPECT_STREQ(named.what(), "CharacterSetResult: ISO-8859-1: UErrorCode=1 "
                               "[U_ILLEGAL_ARGUMENT_ERROR] in x [\"bad byte\"]");
    CharacterSetResult bare(U_ILLEGAL_ARGUMENT_ERROR, "");
    EXPECT_STREQ(bare.what(), "CharacterSetResult: UErrorCode=1 [U_ILLEGAL_ARGUMENT_ERROR]");
    WindowsCharacterSetResult unknown(7, "");
    EXPECT_STREQ(unknown.what(), "WindowsCharacterSetResult: Error 7 ()");
}

TEST(TextEncodingDataAdapters, PassStreamsBetweenBytesAndText) {
    UStringBuilder<UTF8> builder(16);
    TextEncodingDataLabeller<UTF8> labeller(builder);
    DataReceiver::ReceiveAll(labeller, TextRange("bytes\xFF"));
    EXPECT_EQ(std::string(builder.Text().View()), "bytes\xFF");

    RecordingDataReceiver bytes;
    TextEncodingDataRemover<UTF8> remover(bytes);
    remover.Start();
    remover.Receive(TextRange("text"));
    remover.End();
    EXPECT_EQ(bytes.ownLog, (std::vector<std::string>{"S", "R:text", "E"}));
    EXPECT_EQ(remover.Measure(TextRange("abc")), 0u);
}

} // namespace
