#include "documents/masthead/MastheadOperator.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Operators = std::vector<MastheadOperator>;

MastheadOperator Operator(std::uint32_t sequence, std::string cn, std::string type,
                          std::string database, bool actions, bool sole, bool databaseEntry) {
    return {sequence, std::move(cn), std::move(type), std::move(database),
            actions,  sole,          databaseEntry};
}

const std::string record = ":seq=1:cn=a:type=b:dbname=c:actions=Enable:";

struct ListCase {
    std::string text;
    bool parsed;
    Operators operators;
};

const ListCase listCases[] = {
    {"version=2\n" + record + "\n", true, {Operator(1, "a", "b", "c", true, true, false)}},
    {"VERSION=2\r\n  \t\r\n" + record + "\r\n",
     true,
     {Operator(1, "a", "b", "c", true, true, false)}},
    // Fields in any order, text around them ignored.
    {"version=2\nx:dbis=FALSE:actions=Disable:dbname=d:type=t:cn=n:seq= 4 2:tail\n",
     true,
     {Operator(42, "n", "t", "d", false, true, false)}},
    // Without the final ":" the actions are empty; without the line end the line is not read.
    {"version=2\n:seq=1:cn=a:type=b:dbname=c:actions=Enable\n", true, {}},
    {"version=2\n" + record, true, {}},
    {"version=2\n" + record + "\n" + record, true, {Operator(1, "a", "b", "c", true, true, false)}},
    // A record begins at the first ":" after the previous line end.
    {"version=2\n" + record + "\njunk\n\n" + record + "\n",
     true,
     {Operator(1, "a", "b", "c", true, false, false),
      Operator(1, "a", "b", "c", true, false, false)}},
    // Same cn and type (any case), neither a database entry: neither is sole.
    {"version=2\n" + record + "\n:seq=2:cn=A:type=B:dbname=x:actions=x:\n",
     true,
     {Operator(1, "a", "b", "c", true, false, false),
      Operator(2, "A", "B", "x", false, false, false)}},
    // A database entry leaves both sole.
    {"version=2\n" + record + "\n:seq=2:cn=a:type=b:dbname=x:actions=x:dbis=TRUE:\n",
     true,
     {Operator(1, "a", "b", "c", true, true, false),
      Operator(2, "a", "b", "x", false, true, true)}},
    {"version=2\n:seq=2:cn=a:type=b:dbname=x:actions=x:dbis=true:\n" + record + "\n",
     true,
     {Operator(2, "a", "b", "x", false, true, true),
      Operator(1, "a", "b", "c", true, true, false)}},
    // Another type is another operator.
    {"version=2\n" + record + "\n:seq=2:cn=a:type=c:dbname=x:actions=x:\n",
     true,
     {Operator(1, "a", "b", "c", true, true, false),
      Operator(2, "a", "c", "x", false, true, false)}},
    // Sequence numbers from 1 to 2147483647 only.
    {"version=2\n:seq=0:cn=a:type=b:dbname=c:actions=x:\n", true, {}},
    {"version=2\n:seq=2147483648:cn=a:type=b:dbname=c:actions=x:\n", true, {}},
    {"version=2\n:seq=4294967296:cn=a:type=b:dbname=c:actions=x:\n", true, {}},
    {"version=2\n:seq=1a:cn=a:type=b:dbname=c:actions=x:\n", true, {}},
    {"version=2\n:seq=:cn=a:type=b:dbname=c:actions=x:\n", true, {}},
    {"version=2\n:seq=2147483647:cn=a:type=b:dbname=c:actions=x:\n",
     true,
     {Operator(2147483647, "a", "b", "c", false, true, false)}},
    // Every field but dbis is needed.
    {"version=2\n:seq=1:type=b:dbname=c:actions=x:\n", true, {}},
    {"version=2\n:seq=1:cn=a:dbname=c:actions=x:\n", true, {}},
    {"version=2\n:seq=1:cn=a:type=b:actions=x:\n", true, {}},
    {"version=2\n:seq=1:cn=:type=b:dbname=c:actions=x:\n", true, {}},
    // The first line must be the version and a line break, and more must follow.
    {"version=1\n" + record + "\n", false, {}},
    {"version=2 \n" + record + "\n", false, {}},
    {"version=2\n:", false, {}},
    {"version=2\r\n", false, {}},
    {"version=2\n:\n", true, {}},
    {"", false, {}},
};

TEST(ParseOperatorList, RecordsOfEachLine) {
    for (const auto& c : listCases) {
        Operators operators{Operator(9, "old", "old", "old", false, true, false)};
        EXPECT_EQ(ParseOperatorList(operators, c.text, true), c.parsed) << c.text;
        EXPECT_EQ(operators, c.operators) << c.text;
    }
}

struct DecodingCase {
    std::string cn;
    std::string decoded; // empty: no record
    std::string plain;
};

const DecodingCase decodingCases[] = {
    {"a%2Fb", "a/b", "a%2Fb"}, {"a%2fb%41", "a/bA", "a%2fb%41"},
    {"%25", "%", "%25"},       {"a%2", "", "a%2"},
    {"a%", "", "a%"},          {"a%G1", "", "a%G1"},
};

TEST(ParseOperatorList, ValuesArePercentDecodedWhenAsked) {
    for (const auto& c : decodingCases) {
        const std::string text =
            "version=2\n:seq=1:cn=" + c.cn + ":type=b:dbname=c:actions=Enable:\n";
        for (bool decode : {true, false}) {
            const std::string& expected = decode ? c.decoded : c.plain;
            Operators operators;
            EXPECT_TRUE(ParseOperatorList(operators, text, decode));
            Operators wanted;
            if (!expected.empty())
                wanted.push_back(Operator(1, expected, "b", "c", true, true, false));
            EXPECT_EQ(operators, wanted) << c.cn << " decode " << decode;
        }
    }
    Operators operators;
    ParseOperatorList(operators, "version=2\n:seq=%31:cn=a:type=%62:dbname=c:actions=%45nable:\n",
                      true);
    EXPECT_EQ(operators, Operators{Operator(1, "a", "b", "c", true, true, false)});
}

} // namespace
