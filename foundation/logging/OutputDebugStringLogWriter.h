// A log writer that sends each line of one category to an attached debugger at posting time,
// as "<thread label> -- <message>". Made only while a debugger is attached.
#pragma once

#include "foundation/logging/LogWriter.h"

#include <string>

class OutputDebugStringLogWriter : public LogWriter {
public:
    explicit OutputDebugStringLogWriter(TextRange category);

    bool Accepts(TextRange category) const override;
    // Sends the line at once and returns the message, ended with LF when it was not empty.
    AutoUString<UTF8> Format(TextRange category, TextRange message) override;
    // The lines went out in Format.
    void Write(const LogTexts&) override {}

private:
    std::string category_;
};
