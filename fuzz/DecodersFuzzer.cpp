// Bytes of any kind through the base64, hexadecimal and percent decoders and the line maker,
// whole and cut in pieces at points taken from the input, with output windows down to one byte:
// the pieces must give what the whole gives (the same bytes, the same failure), and the one-call
// decoders what a plain reading of each format gives. Encoding then decoding gives the bytes
// back, and the encoders' output keeps its alphabet. The line maker's lines and line ends put
// back together are the input, with CR LF and LF CR one line end and CR CR and LF LF two.
#include "foundation/encoders/Base64.h"
#include "foundation/encoders/Base64Decoder.h"
#include "foundation/encoders/Base64Encoder.h"
#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/HexDecoder.h"
#include "foundation/encoders/HexDigits.h"
#include "foundation/encoders/HexEncoder.h"
#include "foundation/encoders/LineMaker.h"
#include "foundation/encoders/URLCoding.h"
#include "foundation/encoders/URLDecoder.h"
#include "foundation/encoders/URLEncoder.h"
#include "foundation/streams/DataFilterer.h"
#include "fuzz/Require.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// How the input is fed: cut before the given offsets (ascending), into output windows of `room`.
struct Feeding {
    std::vector<std::size_t> cuts;
    std::size_t room = 1;
};

Feeding FeedingOf(std::string_view input) {
    Feeding feeding;
    if (input.empty())
        return feeding;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };
    for (std::size_t i : {std::size_t{0}, input.size() / 2, input.size() - 1})
        feeding.cuts.push_back(byte(i) * (input.size() + 1) / 256);
    std::sort(feeding.cuts.begin(), feeding.cuts.end());
    feeding.room = byte(input.size() / 3) % 9 + 1;
    return feeding;
}

// Drives the filter over the pieces with small output windows, as a stream would; a failure of
// the filter escapes. Finish gets room for a filter's whole ending (a base64 ending is up to
// three bytes and refuses a smaller window), as every driver gives it.
std::string Drive(DataFilter& filter, std::string_view input, const Feeding& feeding) {
    constexpr std::size_t kFinishRoom = 8;
    std::string output;
    std::vector<char> buffer(std::max(feeding.room, kFinishRoom));
    std::vector<std::size_t> ends = feeding.cuts;
    ends.push_back(input.size());
    std::size_t from = 0;
    for (std::size_t to : ends) {
        ConstByteWindow in(input.data() + from, input.data() + to);
        while (in.position < in.end) {
            ByteWindow out(buffer.data(), buffer.data() + feeding.room);
            const char* const before = in.position;
            filter.Filter(in, out);
            output.append(out.origin, out.position);
            // A window with room must take at least one byte or give at least one.
            Require(in.position != before || out.position != out.origin);
        }
        from = to;
    }
    for (int calls = 0; !filter.IsComplete(); ++calls) {
        Require(calls < 4);
        ByteWindow out(buffer.data(), buffer.data() + kFinishRoom);
        filter.Finish(out);
        output.append(out.origin, out.position);
    }
    return output;
}

// The whole input through the filter in the usual stream, and in pieces: the same output, or
// both fail with InvalidHexDigit. Returns the output, nothing for the failure.
template <class Filter, class... Arguments>
std::optional<std::string> WholeAndPieces(std::string_view input, const Feeding& feeding,
                                          const Arguments&... arguments) {
    std::optional<std::string> whole, pieces;
    try {
        Filter filter(arguments...);
        whole = FilterToString(TextRange(input), filter);
    } catch (const InvalidHexDigit&) {
    }
    try {
        Filter filter(arguments...);
        pieces = Drive(filter, input, feeding);
    } catch (const InvalidHexDigit&) {
    }
    Require(whole == pieces);
    return whole;
}

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int HexValue(char byte) {
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

std::string ReadBase64(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int pending = 0;
    for (char byte : text) {
        const std::size_t value = kBase64Alphabet.find(byte);
        if (value == std::string_view::npos)
            continue;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes += static_cast<char>(bits >> pending);
        }
    }
    return bytes;
}

std::optional<std::string> ReadHex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

// '%' and two hex digits is a byte; every other '%' stays as written.
std::string ReadPercent(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) << 4 | HexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void CheckDecoders(std::string_view input, const Feeding& feeding) {
    const auto base64 = WholeAndPieces<Base64Decoder>(input, feeding);
    Require(base64 == ReadBase64(input));
    Require(AsText(Base64DecodeToBytes(TextRange(input))) == *base64);

    Require(WholeAndPieces<HexDecoder>(input, feeding) == ReadHex(input));

    const auto percent = WholeAndPieces<URLDecoder>(input, feeding);
    Require(percent == ReadPercent(input));
    Require(URLDecode(TextRange(input)).View() == *percent);
}

void CheckEncoders(std::string_view input, const Feeding& feeding) {
    const std::string base64 = *WholeAndPieces<Base64Encoder>(input, feeding);
    Require(base64 == Base64Encode(TextRange(input)));
    Require(base64.size() == (input.size() + 2) / 3 * 4);
    const std::size_t padding = (3 - input.size() % 3) % 3;
    Require(std::min(base64.find_first_not_of(kBase64Alphabet), base64.size()) ==
            base64.size() - padding);
    Require(base64.substr(base64.size() - padding) == std::string(padding, '='));
    Require(AsText(Base64DecodeToBytes(TextRange(base64))) == input);

    const std::string hex = *WholeAndPieces<HexEncoder>(input, feeding);
    Require(hex.size() == 2 * input.size() &&
            hex.find_first_not_of("0123456789abcdef") == std::string::npos);
    Require(WholeAndPieces<HexDecoder>(hex, feeding) == input);

    // Bytes of a set taken from the input stay; '%' is always escaped, so decoding undoes it.
    CharacterSet unchanged;
    for (std::size_t i = 0; i < input.size() && i < 32; ++i)
        for (int bit = 0; bit < 8; ++bit)
            if (static_cast<unsigned char>(input[i]) >> bit & 1)
                unchanged.Add(static_cast<unsigned char>(i * 8 + static_cast<std::size_t>(bit)));
    unchanged.Remove('%');
    const std::string percent(URLEncode(TextRange(input), unchanged).View());
    Require(*WholeAndPieces<URLEncoder>(input, feeding, unchanged) == percent);
    std::size_t at = 0;
    for (char byte : input) {
        if (unchanged.Contains(byte)) {
            Require(percent[at++] == byte);
        } else {
            const char* const digits = "0123456789abcdef";
            const auto value = static_cast<unsigned char>(byte);
            const char escape[] = {'%', digits[value >> 4], digits[value & 15]};
            Require(percent.compare(at, 3, escape, 3) == 0);
            at += 3;
        }
    }
    Require(at == percent.size());
    Require(URLDecode(TextRange(percent)).View() == input);
}

// Records lines as "text", then the line end's offsets and bytes; pieces of one line are joined.
class LineLog : public LineReceiver {
public:
    void Start(std::uint64_t offset) override {
        Require(offset == 0 && !started_);
        started_ = true;
    }
    void LineText(TextRange text) override {
        Require(started_ && !ended_ && !text.IsEmpty());
        Require(text.View().find_first_of("\r\n") == std::string_view::npos);
        current_.append(text.View());
    }
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override {
        Require(started_ && !ended_);
        lines.push_back({current_, lineEnd, std::string(bytes.View())});
        current_.clear();
    }
    void End(std::uint64_t total) override {
        Require(started_ && !ended_);
        ended_ = true;
        lines.push_back({current_, {total, total}, {}});
    }

    struct Line {
        std::string text;
        StreamOffsets end;
        std::string endBytes;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;

private:
    std::string current_;
    bool started_ = false;
    bool ended_ = false;
};

std::vector<LineLog::Line> MakeLines(std::string_view input, const std::vector<std::size_t>& cuts) {
    LineLog log;
    LineMaker maker(log);
    maker.Start();
    std::size_t from = 0;
    for (std::size_t to : cuts) {
        maker.Receive(TextRange(input.substr(from, to - from)));
        from = to;
    }
    maker.Receive(TextRange(input.substr(from)));
    maker.End();
    return log.lines;
}

void CheckLines(std::string_view input, const Feeding& feeding) {
    const std::vector<LineLog::Line> whole = MakeLines(input, {});
    Require(MakeLines(input, feeding.cuts) == whole);
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const LineLog::Line& line = whole[i];
        Require(input.substr(offset, line.text.size()) == line.text);
        offset += line.text.size();
        Require(line.end.begin == offset);
        const std::string_view end = input.substr(offset, line.end.end - line.end.begin);
        if (i + 1 == whole.size()) {
            Require(offset == input.size() && end.empty());
            break;
        }
        Require(end == "\r" || end == "\n" || end == "\r\n" || end == "\n\r");
        Require(line.endBytes == end);
        // A single CR or LF ends a line only when the next byte does not pair with it.
        if (end.size() == 1 && offset + 1 < input.size()) {
            const char next = input[offset + 1];
            Require(next != (end[0] == '\r' ? '\n' : '\r'));
        }
        offset = line.end.end;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Feeding feeding = FeedingOf(input);
    CheckDecoders(input, feeding);
    CheckEncoders(input, feeding);
    CheckLines(input, feeding);
    return 0;
}
