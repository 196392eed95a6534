// The JSON parser and tree builder on any bytes: the whole input must give the same events as
// the input cut in three pieces at points taken from it, and building and releasing a tree must
// never fail but by InvalidJSON or DataOverflow.
#include "documents/json/JSONErrors.h"
#include "documents/json/JSONParser.h"
#include "documents/json/JSONValueMaker.h"
#include "foundation/streams/DataStreamErrors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Records events compactly, with the Characters pieces of one text joined.
class EventLog : public JSONReceiver {
public:
    void Start() override { Mark('S'); }
    void End() override { Mark('E'); }
    void BeginObject() override { Mark('{'); }
    void EndObject() override { Mark('}'); }
    void BeginArray() override { Mark('['); }
    void EndArray() override { Mark(']'); }
    void BeginKey() override { Mark('k'); }
    void EndKey() override { Mark('K'); }
    void BeginString() override { Mark('s'); }
    void EndString() override { Mark('z'); }
    void Characters(TextRange text) override { log.append(text.begin, text.Length()); }
    void Integer(std::int64_t value) override { Scalar('i', &value, sizeof value); }
    void Float(double value) override { Scalar('f', &value, sizeof value); }
    void Bool(bool value) override { Mark(value ? 't' : 'F'); }
    void Null() override { Mark('n'); }

    std::string log;

private:
    // Event marks are preceded by a zero byte so that no string text can look like one.
    void Mark(char mark) {
        log += '\0';
        log += mark;
    }
    void Scalar(char mark, const void* bytes, std::size_t size) {
        Mark(mark);
        log.append(static_cast<const char*>(bytes), size);
    }
};

std::string Parse(TextRange text, std::size_t cut1, std::size_t cut2) {
    EventLog events;
    JSONParser parser(events);
    try {
        parser.Start();
        parser.Receive(TextRange(text.begin, text.begin + cut1));
        parser.Receive(TextRange(text.begin + cut1, text.begin + cut2));
        parser.Receive(TextRange(text.begin + cut2, text.end));
        parser.End();
    } catch (const InvalidJSON&) {
        events.log += "invalid";
    } catch (const DataOverflow&) {
        events.log += "overflow";
    }
    return events.log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextRange text(reinterpret_cast<const char*>(data),
                         reinterpret_cast<const char*>(data) + size);
    const std::size_t cut1 = size == 0 ? 0 : data[0] % (size + 1);
    const std::size_t cut2 = size == 0 ? 0 : cut1 + data[size - 1] % (size - cut1 + 1);
    if (Parse(text, size, size) != Parse(text, cut1, cut2))
        std::abort();

    JSONValueMaker maker;
    JSONParser parser(maker);
    try {
        parser.Start();
        parser.Receive(text);
        parser.End();
        if (!maker.Value())
            std::abort();
    } catch (const InvalidJSON&) {
    } catch (const DataOverflow&) {
    }
    return 0;
}
