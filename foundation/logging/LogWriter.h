// A sink of the log manager. The manager calls Format in the posting thread at posting time, under
// its lock, and hands the results to Write about once a second from its worker, or sooner once a
// queue fills. Write runs outside that lock, so while it writes, Accepts and Format may run in
// other threads; Writes never overlap each other. A writer whose Write touches nothing that Format
// changes needs no lock of its own.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

#include <cstdint>
#include <vector>

using LogTexts = std::vector<AutoUString<UTF8>>;

class LogWriter {
public:
    virtual ~LogWriter() = default;

    // Whether the writer takes statements of this category (compared byte by byte).
    virtual bool Accepts(TextRange category) const = 0;

    // Nothing posts detailed statements; the base answers "Not implemented ... ".
    virtual AutoUString<UTF8> FormatDetailed(TextRange category, std::int32_t first,
                                             std::int32_t second, TextRange detail,
                                             std::int32_t third, std::int32_t fourth,
                                             std::int32_t fifth, const void* record,
                                             TextRange message);

    // The text this writer wants handed to Write later for this statement.
    virtual AutoUString<UTF8> Format(TextRange category, TextRange message) = 0;

    // Every text formatted for this writer since the last call, in posting order.
    virtual void Write(const LogTexts& texts) = 0;
};
