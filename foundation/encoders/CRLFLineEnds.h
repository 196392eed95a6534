// Line ends of log files: every CR LF pair stays, every lone LF and every lone CR becomes CR LF.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

// One text on its own.
AutoUString<UTF8> ToCRLFLineEnds(TextRange text);

// The same rule over a text that arrives in pieces (a child's output read from a pipe). A CR
// that ends a piece is completed with LF at once, so nothing waits for the next piece; an LF
// that then opens the next piece is the second half of that pair and is dropped, so a CR LF
// split across two pieces stays one line end.
class CRLFLineEnds {
public:
    AutoUString<UTF8> Convert(TextRange piece);
    // Appends the converted piece to `out`. Storage grown for it keeps room for `spare` more
    // bytes, so what the caller appends next needs none of its own.
    void Append(AutoUString<UTF8>& out, TextRange piece, std::size_t spare = 0);

private:
    bool completedCR_ = false; // the last non-empty piece ended in CR
};
