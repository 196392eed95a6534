// The operator list of a masthead (its "Operator-List" part): "version=2" and a line break, then
// one record per line, each a run of fields written as key, value and ":", the keys ":seq=",
// ":cn=", ":type=", ":dbname=", ":actions=" and ":dbis=" in any order.
// Holds MastheadOperator and ParseOperatorList.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>
#include <string>
#include <vector>

struct MastheadOperator {
    std::uint32_t sequenceNumber = 0; // 1 to 2147483647
    std::string commonName;
    std::string type;
    std::string databaseName;
    bool actionsEnabled = false;
    // No other entry that is not a database entry has the same common name and type.
    bool soleEntry = true;
    bool databaseEntry = false;

    friend bool operator==(const MastheadOperator&, const MastheadOperator&) = default;
};

// Replaces the list's contents with the records of the text; with `decode`, "%" and two
// hexadecimal digits stand for a byte in every value. A record is kept only with a valid
// sequence number and non-empty cn, type, dbname and actions; a line must end with CR or LF to
// be read. False, with the list empty, when the text does not begin with "version=2" (any case)
// and a line break.
bool ParseOperatorList(std::vector<MastheadOperator>& list, TextRange text, bool decode);
