#include "platform/WindowsSettingStore.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/core/Transcoding.h"
#include "platform/ConfigurationKey.h"
#include "platform/RegistryAccess.h"
#include "platform/TextObfuscator.h"
#include "win32/ErrorCodes.h"

#include <vector>

namespace WindowsPlatform {

WindowsSettingStore::WindowsSettingStore(win32::HKEY root, TextRange basePath)
    : root_(root), basePath_(basePath) {}

AutoUString<UTF8> WindowsSettingStore::SectionPath(TextRange section) const {
    AutoUString<UTF8> path(basePath_);
    path.Append("\\");
    path.Append(section);
    return path;
}

WindowsSetting WindowsSettingStore::Setting(TextRange section, TextRange name) const {
    AutoUString<UTF8> path = SectionPath(section);
    path.Append("\\");
    path.Append(name);
    return WindowsSetting(root_, path, name);
}

WindowsSettingIterator WindowsSettingStore::NewSectionIterator(TextRange section) {
    return WindowsSettingIterator(new WSIInternal(root_, SectionPath(section)));
}

WindowsSettingIterator WindowsSettingStore::NewSettingIterator(TextRange section, TextRange name) {
    if (section.IsEmpty() || name.IsEmpty())
        return WindowsSettingIterator();
    return WindowsSettingIterator(new WSIInternal(root_, SectionPath(section), name));
}

bool WindowsSettingStore::SetValue(TextRange section, TextRange name, TextRange value,
                                   std::int64_t date, bool& refused) {
    WindowsSetting setting = Setting(section, name);
    if (textobfuscator::IsObfuscatedSettingName(name))
        return setting.SetValueAsOf(textobfuscator::ObfuscateIfNeeded(value), date, refused);
    return setting.SetValueAsOf(value, date, refused);
}

bool WindowsSettingStore::SetValueOnly(TextRange section, TextRange name, TextRange value) {
    return Setting(section, name).WriteValue(value);
}

bool WindowsSettingStore::SetEffectiveDate(TextRange section, TextRange name, std::int64_t date) {
    return Setting(section, name).WriteEffectiveDate(date);
}

bool WindowsSettingStore::DeleteValue(TextRange section, TextRange name, std::int64_t date,
                                      bool& refused) {
    return Setting(section, name).DeleteAsOf(date, refused);
}

bool WindowsSettingStore::FlushStore() {
    RegistryKey key;
    return TryOpenRegistryKey(root_, basePath_, key, win32::KEY_WRITE) == win32::ERROR_SUCCESS &&
           win32::RegFlushKey(key.Get()) == win32::ERROR_SUCCESS;
}

bool WindowsSettingStore::FlushSection(TextRange section) {
    RegistryKey key;
    return TryOpenRegistryKey(root_, SectionPath(section), key, win32::KEY_WRITE) ==
               win32::ERROR_SUCCESS &&
           win32::RegFlushKey(key.Get()) == win32::ERROR_SUCCESS;
}

bool WindowsSettingStore::FlushSetting(TextRange section, TextRange name) {
    return Setting(section, name).Flush();
}

template <typename Action>
bool WindowsSettingStore::ForEachSection(Action action) {
    try {
        RegistryKey base;
        if (TryOpenRegistryKey(root_, basePath_, base, win32::KEY_READ) != win32::ERROR_SUCCESS)
            return false;
        bool allDone = true;
        RegistrySubKeyInfo info;
        for (std::uint32_t index = 0; EnumerateRegistrySubKey(base.Get(), index, info); ++index)
            allDone = action(TextRange(U8FromU16(info.name))) && allDone;
        return allDone;
    } catch (...) {
        return false;
    }
}

template <typename Action>
bool WindowsSettingStore::ForEachSetting(TextRange section, Action action) {
    bool allDone = true;
    for (WindowsSettingIterator it = NewSectionIterator(section); !it->AtEnd(); it->Next())
        allDone = action(*it) && allDone;
    return allDone;
}

bool WindowsSettingStore::DeleteAllEffectiveDates() {
    return ForEachSection(
        [this](TextRange section) { return DeleteSectionEffectiveDates(section); });
}

bool WindowsSettingStore::DeleteSectionEffectiveDates(TextRange section) {
    return ForEachSetting(section, [](WSIInterface& it) { return it.DeleteEffectiveDate(); });
}

bool WindowsSettingStore::DeleteSetting(TextRange section, TextRange name) {
    if (section.IsEmpty() || name.IsEmpty())
        return false;
    return Setting(section, name).RemoveKey();
}

bool WindowsSettingStore::DeleteSettingsWithPrefix(TextRange section, TextRange prefix) {
    return ForEachSetting(section, [prefix](WSIInterface& it) {
        return !it.Name().View().starts_with(prefix.View()) || it.DeleteSetting();
    });
}

bool WindowsSettingStore::DeleteAllSettings() {
    return ForEachSection([this](TextRange section) { return DeleteSectionSettings(section); });
}

bool WindowsSettingStore::DeleteSectionSettings(TextRange section) {
    return ForEachSetting(section, [](WSIInterface& it) { return it.DeleteSetting(); });
}

} // namespace WindowsPlatform

WindowsPlatform::WindowsSettingStore& GetClientSettingStore() {
    static WindowsPlatform::WindowsSettingStore store(
        win32::HKEY_LOCAL_MACHINE, ExpandTemplate1("{base}\\Settings", AgentRegistryKey));
    return store;
}

WindowsPlatform::WindowsSettingIterator
OpenSectionIterator(SettingStore<WindowsPlatform::WindowsSettingIterator>& store,
                    TextRange section) {
    WindowsPlatform::WindowsSettingIterator own = store.NewSectionIterator(section);
    return WindowsPlatform::WindowsSettingIterator(own->Clone());
}
