// The agent's setting store in the registry: sections are sub keys of the base key, settings
// sub keys of their section (see WindowsSetting.h). Registry failures are answers (false, or
// the end of a walk), never exceptions; the store takes no lock.
#pragma once

#include "foundation/core/AutoUString.h"
#include "platform/SettingStore.h"
#include "platform/WindowsSettingIterator.h"
#include "win32/Registry.h"

namespace WindowsPlatform {

class WindowsSettingStore : public SettingStore<WindowsSettingIterator> {
public:
    WindowsSettingStore(win32::HKEY root, TextRange basePath);

    WindowsSettingIterator NewSectionIterator(TextRange section) override;
    WindowsSettingIterator NewSettingIterator(TextRange section, TextRange name) override;
    bool SetValue(TextRange section, TextRange name, TextRange value, std::int64_t date,
                  bool& refused) override;
    bool SetValueOnly(TextRange section, TextRange name, TextRange value) override;
    bool SetEffectiveDate(TextRange section, TextRange name, std::int64_t date) override;
    bool DeleteValue(TextRange section, TextRange name, std::int64_t date, bool& refused) override;
    bool FlushStore() override;
    bool FlushSection(TextRange section) override;
    bool FlushSetting(TextRange section, TextRange name) override;
    bool DeleteAllEffectiveDates() override;
    bool DeleteSectionEffectiveDates(TextRange section) override;
    bool DeleteSetting(TextRange section, TextRange name) override;
    bool DeleteSettingsWithPrefix(TextRange section, TextRange prefix) override;
    bool DeleteAllSettings() override;
    bool DeleteSectionSettings(TextRange section) override;

private:
    AutoUString<UTF8> SectionPath(TextRange section) const;
    WindowsSetting Setting(TextRange section, TextRange name) const;
    // Runs `action` on every section; false when any answer is false or anything throws.
    template <typename Action>
    bool ForEachSection(Action action);
    // Runs `action` on every setting of the section, going on after failures.
    template <typename Action>
    bool ForEachSetting(TextRange section, Action action);

    win32::HKEY root_;
    AutoUString<UTF8> basePath_;
};

} // namespace WindowsPlatform

// The client settings of the managing agent: HKEY_LOCAL_MACHINE\<agent key>\Settings, made on
// first use and kept until exit.
WindowsPlatform::WindowsSettingStore& GetClientSettingStore();

// A walk over one section of `store`.
WindowsPlatform::WindowsSettingIterator
OpenSectionIterator(SettingStore<WindowsPlatform::WindowsSettingIterator>& store,
                    TextRange section);
