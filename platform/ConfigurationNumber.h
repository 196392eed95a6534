// A numeric setting named by (scope, application, module, variable), read once when constructed:
// a REG_DWORD in the vendor's keys (scopes 0 and 1), decimal text in the agent's settings
// (scopes 2 and 3). The default stays when the setting is absent or unreadable.
#pragma once

#include "foundation/core/AutoUString.h"

#include <cstdint>

class ConfigurationNumber {
public:
    ConfigurationNumber(std::int32_t scope, TextRange application, TextRange module,
                        TextRange variable, std::uint32_t defaultValue);
    virtual ~ConfigurationNumber() = default;

    std::uint32_t Value() const noexcept { return value_; }

private:
    std::int32_t scope_;
    AutoUString<UTF8> application_;
    AutoUString<UTF8> module_;
    AutoUString<UTF8> variable_;
    std::uint32_t value_;
};
