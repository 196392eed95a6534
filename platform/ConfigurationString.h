// A text setting named by (scope, application, module, variable), read once when constructed;
// the default stays when the setting is absent, and an existing empty value replaces it.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"

#include <cstdint>

class ConfigurationStringWriteError : public DebuggableException {};

class ConfigurationString {
public:
    ConfigurationString(std::int32_t scope, TextRange application, TextRange module,
                        TextRange variable, TextRange defaultValue);
    virtual ~ConfigurationString() = default;

    TextRange Value() const noexcept { return value_; }
    // Stores the text; on failure throws ConfigurationStringWriteError and keeps the old value.
    void Write(TextRange text);

private:
    std::int32_t scope_;
    AutoUString<UTF8> application_;
    AutoUString<UTF8> module_;
    AutoUString<UTF8> variable_;
    AutoUString<UTF8> value_;
};
