// MIME messages and bare header blocks of any bytes through the line, message and header
// makers: the calls must keep their order and offsets, names must be lower-cased and short,
// values free of line breaks, and the same input cut in two must give the same calls.
#include "documents/mime/HeaderMaker.h"
#include "fuzz/FeedMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// Checks every call against the rules of the makers and logs them for comparison.
class CheckingReceiver : public MessageReceiver {
public:
    explicit CheckingReceiver(std::uint64_t size) : size_(size) {}

    // MessageReceiver
    void Start(std::uint64_t offset) override {
        Require(offset == 0 && !started_);
        started_ = true;
        Log("start", offset);
    }
    DataReceiver& Header(std::uint64_t offset, TextRange name) override {
        Require(started_ && !fieldOpen_ && !inBody_);
        Require(!name.IsEmpty() && name.Length() <= HeaderMaker::NameCapacity);
        for (char byte : name.View())
            Require(!(byte >= 'A' && byte <= 'Z') && byte != ':' && byte != '\r' && byte != '\n');
        Advance(offset);
        fieldOpen_ = true;
        fieldStart_ = offset;
        Log("header", offset);
        log.append(name.begin, name.Length());
        return value_;
    }
    void FieldEnd(std::uint64_t offset) override {
        Require(fieldOpen_ && !valueOpen_ && offset >= fieldStart_);
        Advance(offset);
        fieldOpen_ = false;
        Log("fieldend", offset);
    }
    LineReceiver& Body(std::uint64_t offset) override {
        Require(started_ && !fieldOpen_ && !inBody_);
        Advance(offset);
        inBody_ = true;
        Log("body", offset);
        return body_;
    }
    void End(std::uint64_t offset) override {
        Require(started_ && inBody_ && !bodyOpen_ && offset == size_);
        Advance(offset);
        Log("end", offset);
    }

    // A field's value.
    void ValueStart() {
        Require(fieldOpen_ && !valueOpen_);
        valueOpen_ = true;
        Log("v(", 0);
    }
    void ValueBytes(TextRange bytes) {
        Require(valueOpen_);
        for (char byte : bytes.View())
            Require(byte != '\r' && byte != '\n');
        log.append(bytes.begin, bytes.Length());
    }
    void ValueEnd() {
        Require(valueOpen_);
        valueOpen_ = false;
        Log("v)", 0);
    }

    // The body.
    void BodyStart(std::uint64_t offset) {
        Require(inBody_ && !bodyOpen_);
        bodyOpen_ = true;
        Advance(offset);
        Log("bs", offset);
    }
    void BodyText(TextRange text) {
        Require(bodyOpen_);
        log.append(text.begin, text.Length());
    }
    void BodyLineEnd(StreamOffsets lineEnd, TextRange bytes) {
        Require(bodyOpen_ && lineEnd.end > lineEnd.begin && lineEnd.end - lineEnd.begin <= 2);
        Require(bytes.Length() == lineEnd.end - lineEnd.begin);
        Advance(lineEnd.begin);
        Advance(lineEnd.end);
        Log("le", lineEnd.begin);
    }
    void BodyEnd(std::uint64_t offset) {
        Require(bodyOpen_ && offset == size_);
        bodyOpen_ = false;
        Advance(offset);
        Log("be", offset);
    }

    std::string log;

private:
    class ValueChecker : public DataReceiver {
    public:
        explicit ValueChecker(CheckingReceiver& owner) : owner_(owner) {}
        void Start() override { owner_.ValueStart(); }
        void Receive(TextRange bytes) override { owner_.ValueBytes(bytes); }
        void End() override { owner_.ValueEnd(); }

    private:
        CheckingReceiver& owner_;
    };

    class BodyChecker : public LineReceiver {
    public:
        explicit BodyChecker(CheckingReceiver& owner) : owner_(owner) {}
        void Start(std::uint64_t offset) override { owner_.BodyStart(offset); }
        void LineText(TextRange text) override { owner_.BodyText(text); }
        void LineEnd(StreamOffsets lineEnd, TextRange bytes) override {
            owner_.BodyLineEnd(lineEnd, bytes);
        }
        void End(std::uint64_t offset) override { owner_.BodyEnd(offset); }

    private:
        CheckingReceiver& owner_;
    };

    void Advance(std::uint64_t offset) {
        Require(offset >= last_ && offset <= size_);
        last_ = offset;
    }
    void Log(const char* event, std::uint64_t offset) {
        log += '\0';
        log += event;
        log.append(reinterpret_cast<const char*>(&offset), sizeof offset);
    }

    std::uint64_t size_;
    std::uint64_t last_ = 0;
    std::uint64_t fieldStart_ = 0;
    bool started_ = false;
    bool fieldOpen_ = false;
    bool valueOpen_ = false;
    bool inBody_ = false;
    bool bodyOpen_ = false;
    ValueChecker value_{*this};
    BodyChecker body_{*this};
};

std::string ReadMessage(TextRange data, std::size_t cut) {
    CheckingReceiver receiver(data.Length());
    FeedMessage(receiver, data, cut);
    return receiver.log;
}

// A header block alone, as the HTTP client reads one: the receiver ends its own checks.
void ReadHeaderBlock(TextRange data) {
    CheckingReceiver receiver(data.Length());
    receiver.Start(0);
    HeaderMaker headers;
    headers.SetTarget(receiver);
    LineMaker lines(headers);
    DataReceiver::ReceiveAll(lines, data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextRange text(reinterpret_cast<const char*>(data),
                         reinterpret_cast<const char*>(data) + size);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    Require(ReadMessage(text, size) == ReadMessage(text, cut));
    ReadHeaderBlock(text);
    return 0;
}
