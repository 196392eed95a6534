#include "platform/ConfigurationString.h"

#include "platform/ConfigurationKey.h"

ConfigurationString::ConfigurationString(std::int32_t scope, TextRange application,
                                         TextRange module, TextRange variable,
                                         TextRange defaultValue)
    : scope_(scope), application_(application), module_(module), variable_(variable),
      value_(defaultValue) {
    ReadConfigurationString(scope_, application_, module_, variable_, value_);
}

void ConfigurationString::Write(TextRange text) {
    AutoUString<UTF8> copy(text); // `text` may point into our own value
    if (!WriteConfigurationString(scope_, application_, module_, variable_, copy))
        throw ConfigurationStringWriteError();
    value_ = std::move(copy);
}
