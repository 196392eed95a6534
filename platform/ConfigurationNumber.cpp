#include "platform/ConfigurationNumber.h"

#include "platform/ConfigurationKey.h"

ConfigurationNumber::ConfigurationNumber(std::int32_t scope, TextRange application,
                                         TextRange module, TextRange variable,
                                         std::uint32_t defaultValue)
    : scope_(scope), application_(application), module_(module), variable_(variable),
      value_(defaultValue) {
    ReadConfigurationNumber(scope_, application_, module_, variable_, value_);
}
