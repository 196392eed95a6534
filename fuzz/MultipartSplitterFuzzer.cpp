// Multipart bodies of any bytes through the line maker into the splitter. The first input byte
// gives the boundary's length (1 to 70 bytes of the input, or a refused one), the rest is the
// body. Every part must be exactly the bytes between its offsets, parts must come in order
// without overlap, no part may hold a line that begins with the delimiter, the body cut in two
// must give the same parts, and the part maker must agree with the splitter.
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/MultipartMaker.h"
#include "documents/mime/MultipartSplitter.h"
#include "foundation/encoders/LineMaker.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

struct Part {
    std::uint64_t start;
    std::uint64_t end;
    std::string bytes;
    bool operator==(const Part&) const = default;
};

// Collects the parts it is framed with.
class Collector : public LineReceiver {
public:
    void Start(std::uint64_t offset) override {
        Require(!open_ && (parts.empty() || offset >= parts.back().end));
        open_ = true;
        current_ = {offset, offset, {}};
    }
    void LineText(TextRange text) override {
        Require(open_ && !text.IsEmpty());
        current_.bytes += text.View();
    }
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override {
        Require(open_ && bytes.Length() == lineEnd.end - lineEnd.begin &&
                lineEnd.begin == current_.start + current_.bytes.size());
        current_.bytes += bytes.View();
    }
    void End(std::uint64_t offset) override {
        Require(open_ && offset >= current_.start);
        open_ = false;
        current_.end = offset;
        parts.push_back(current_);
    }

    std::vector<Part> parts;

private:
    Part current_{};
    bool open_ = false;
};

class PartsOneByOne : public MultipartReceiver {
public:
    LineReceiver& Part(std::uint64_t) override { return collector; }
    Collector collector;
};

void Feed(LineReceiver& lines, std::string_view body, std::size_t cut) {
    LineMaker maker(lines);
    maker.Start();
    maker.Receive(TextRange(body.substr(0, cut)));
    maker.Receive(TextRange(body.substr(cut)));
    maker.End();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t boundaryLength = std::min<std::size_t>(data[0] % 80, input.size());
    const std::string_view boundary = input.substr(0, boundaryLength);
    const std::string_view body = input.substr(boundaryLength);

    Collector whole;
    MultipartSplitter splitter;
    try {
        splitter.SetUp(TextRange(boundary), whole);
    } catch (const InvalidMIMEData&) {
        Require(boundary.empty() || boundary.size() > 70);
        return 0;
    }
    Feed(splitter, body, body.size());

    const std::string delimiter = "--" + std::string(boundary);
    for (const Part& part : whole.parts) {
        Require(part.end <= body.size() &&
                part.bytes == body.substr(part.start, part.end - part.start));
        // No line inside a part is a delimiter line.
        Require(!part.bytes.starts_with(delimiter));
        for (const char* lineBreak : {"\r", "\n"})
            Require(part.bytes.find(lineBreak + delimiter) == std::string::npos);
    }

    Collector cut;
    splitter.SetUp(TextRange(boundary), cut);
    Feed(splitter, body, data[size - 1] % (body.size() + 1));
    Require(cut.parts == whole.parts);

    PartsOneByOne oneByOne;
    MultipartMaker maker;
    Feed(maker.SetUp(TextRange(boundary), oneByOne), body, body.size());
    Require(oneByOne.collector.parts == whole.parts);
    return 0;
}
