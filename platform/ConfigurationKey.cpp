#include "platform/ConfigurationKey.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/encoders/Numerals.h"
#include "platform/RegistryAccess.h"

namespace {

constexpr char settingTemplate[] = "{app}_{mod}_{var}";

} // namespace

bool BuildConfigurationKey(std::int32_t scope, TextRange application, TextRange module,
                           TextRange variable, ConfigurationKey& key) {
    switch (scope) {
    case 0:
    case 1:
        key.root = scope == 0 ? win32::HKEY_CURRENT_USER : win32::HKEY_LOCAL_MACHINE;
        key.keyPath = scope == 0 ? "Software\\Tavrin\\" : "Software\\Wow6432Node\\Tavrin\\";
        key.keyPath.Append(application);
        if (!module.IsEmpty()) {
            key.keyPath.Append("\\");
            key.keyPath.Append(module);
        }
        key.valueName = variable;
        return true;
    case 2:
    case 3:
        key.root = win32::HKEY_LOCAL_MACHINE;
        key.keyPath = AgentRegistryKey;
        key.keyPath.Append(scope == 2 ? "\\Settings\\Client\\_" : "\\Settings\\Client\\__");
        key.keyPath.Append(ExpandTemplate3(settingTemplate, application, module, variable));
        key.valueName = "value";
        return true;
    default:
        return false;
    }
}

bool ReadConfigurationString(std::int32_t scope, TextRange application, TextRange module,
                             TextRange variable, AutoUString<UTF8>& value) {
    ConfigurationKey key;
    if (!BuildConfigurationKey(scope, application, module, variable, key))
        return false;
    auto text = ReadRegistrySzSetting(key.root, key.keyPath, key.valueName);
    if (!text)
        return false;
    value = std::move(*text);
    return true;
}

bool ReadConfigurationNumber(std::int32_t scope, TextRange application, TextRange module,
                             TextRange variable, std::uint32_t& value) {
    if (scope == 0 || scope == 1) {
        ConfigurationKey key;
        BuildConfigurationKey(scope, application, module, variable, key);
        auto number = ReadRegistryDwordSetting(key.root, key.keyPath, key.valueName);
        if (number)
            value = *number;
        return number.has_value();
    }
    AutoUString<UTF8> text;
    if (!ReadConfigurationString(scope, application, module, variable, text) || text.IsEmpty())
        return false;
    std::uint32_t parsed = 0;
    if (TryParseDecimal32(text, parsed) != NumeralParsed)
        return false;
    value = parsed;
    return true;
}

bool WriteConfigurationString(std::int32_t scope, TextRange application, TextRange module,
                              TextRange variable, TextRange text) {
    ConfigurationKey key;
    return BuildConfigurationKey(scope, application, module, variable, key) &&
           WriteRegistrySzSetting(key.root, key.keyPath, key.valueName, text);
}
