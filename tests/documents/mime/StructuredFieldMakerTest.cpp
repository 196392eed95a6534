#include "documents/mime/StructuredFieldMaker.h"

#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/PieceFeeding.h"
#include "support/JoinedPieces.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;
using testing_support::EveryCut;
using testing_support::Feed;

// Records the tokenizer's calls: "start", "special:<byte>", "<kind>(", "<kind>:<bytes>",
// "<kind>)", "end", where the kind is atom, quoted, comment or literal.
class RecordingFieldReceiver : public StructuredFieldReceiver {
public:
    explicit RecordingFieldReceiver(const CharacterSet& extraSpecials = {})
        : extraSpecials_(extraSpecials) {}

    void Start() override { events.push_back("start"); }
    void Special(char byte) override { events.push_back(std::string("special:") + byte); }
    DataReceiver& Atom() override { return atom_; }
    DataReceiver& QuotedString() override { return quoted_; }
    DataReceiver& DomainLiteral() override { return literal_; }
    DataReceiver& Comment() override { return comment_; }
    void End() override { events.push_back("end"); }
    const CharacterSet& ExtraSpecials() const noexcept override { return extraSpecials_; }

    Events events;

private:
    class Token : public DataReceiver {
    public:
        Token(Events& events, std::string kind) : events_(events), kind_(std::move(kind)) {}
        void Start() override { events_.push_back(kind_ + "("); }
        void Receive(TextRange bytes) override {
            events_.push_back(kind_ + ":" + std::string(bytes.View()));
        }
        void End() override { events_.push_back(kind_ + ")"); }

    private:
        Events& events_;
        std::string kind_;
    };

    CharacterSet extraSpecials_;
    Token atom_{events, "atom"};
    Token quoted_{events, "quoted"};
    Token literal_{events, "literal"};
    Token comment_{events, "comment"};
};

Events Tokenize(const testing_support::Pieces& pieces, const CharacterSet& extraSpecials) {
    RecordingFieldReceiver receiver(extraSpecials);
    StructuredFieldMaker maker(receiver);
    Feed(maker, pieces);
    return testing_support::JoinPieces(receiver.events,
                                       {"atom:", "quoted:", "literal:", "comment:"});
}

struct TokenCase {
    std::string value;
    Events events;
    CharacterSet extraSpecials = {};
};

const TokenCase tokenCases[] = {
    {"", {"start", "end"}},
    {"  \t ", {"start", "end"}},
    {"text/plain", {"start", "atom(", "atom:text/plain", "atom)", "end"}},
    {"text/plain",
     {"start", "atom(", "atom:text", "atom)", "special:/", "atom(", "atom:plain", "atom)", "end"},
     CharacterSet("/")},
    // Every special of RFC 822 ends an atom and is reported by itself.
    {"a)b,c.d:e;f<g>h@i\\j]k",
     {"start",     "atom(", "atom:a", "atom)", "special:)",  "atom(", "atom:b", "atom)",
      "special:,", "atom(", "atom:c", "atom)", "special:.",  "atom(", "atom:d", "atom)",
      "special::", "atom(", "atom:e", "atom)", "special:;",  "atom(", "atom:f", "atom)",
      "special:<", "atom(", "atom:g", "atom)", "special:>",  "atom(", "atom:h", "atom)",
      "special:@", "atom(", "atom:i", "atom)", "special:\\", "atom(", "atom:j", "atom)",
      "special:]", "atom(", "atom:k", "atom)", "end"}},
    // Eight-bit bytes and DEL are atom bytes.
    {"\xC3\xA9\x7F!", {"start", "atom(", "atom:\xC3\xA9\x7F!", "atom)", "end"}},
    {"a \"b; c\\\"d\\\\\" e",
     {"start", "atom(", "atom:a", "atom)", "quoted(", "quoted:b; c\"d\\", "quoted)", "atom(",
      "atom:e", "atom)", "end"}},
    {"\"\"", {"start", "quoted(", "quoted)", "end"}},
    // Comments nest and keep their inner parentheses; an escaped one does not nest.
    {"a(b (c) \\( d)e",
     {"start", "atom(", "atom:a", "atom)", "comment(", "comment:b (c) ( d", "comment)", "atom(",
      "atom:e", "atom)", "end"}},
    {"[1.2\\]3]x",
     {"start", "literal(", "literal:1.2]3", "literal)", "atom(", "atom:x", "atom)", "end"}},
    // A value that ends inside a token is no error.
    {"\"open", {"start", "quoted(", "quoted:open", "quoted)", "end"}},
    {"(open (deeper)", {"start", "comment(", "comment:open (deeper)", "comment)", "end"}},
    {"\"escape\\", {"start", "quoted(", "quoted:escape", "quoted)", "end"}},
};

TEST(StructuredFieldMaker, TokenizesWhateverThePieces) {
    for (const auto& c : tokenCases)
        for (const auto& pieces : EveryCut(c.value))
            EXPECT_EQ(Tokenize(pieces, c.extraSpecials), c.events)
                << testing::PrintToString(pieces);
}

TEST(StructuredFieldMaker, RefusesAByteThatCanStartNoToken) {
    const struct {
        std::string value;
        CharacterSet extraSpecials;
    } cases[] = {
        {"a\x01", {}},
        {std::string("a\0", 2), {}},
        {"text/\x1F", CharacterSet("/")},
        {"\x7F\x0B", {}},
    };
    for (const auto& c : cases) {
        RecordingFieldReceiver receiver(c.extraSpecials);
        StructuredFieldMaker maker(receiver);
        maker.Start();
        EXPECT_THROW(maker.Receive(TextRange(c.value)), InvalidMIMEData)
            << testing::PrintToString(c.value);
    }
}

TEST(StructuredFieldMaker, StartBeginsAFreshField) {
    RecordingFieldReceiver receiver;
    StructuredFieldMaker maker(receiver);
    maker.Start();
    maker.Receive(TextRange("(unclosed \\"));
    receiver.events.clear();
    Feed(maker, {"x"});
    EXPECT_EQ(receiver.events, (Events{"start", "atom(", "atom:x", "atom)", "end"}));
}

} // namespace
