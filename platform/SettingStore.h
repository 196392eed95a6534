// The managing agent's setting store: sections of settings, each setting a text value with the
// date from which it is effective. Dates are microseconds since 1970-01-01 UTC; a dated write
// older than the stored date is refused. Section, name and value are UTF-8.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

template <typename Iterator>
class SettingStore {
public:
    virtual ~SettingStore() = default;

    // An iterator standing on the section's first setting (at its end when there is none).
    virtual Iterator NewSectionIterator(TextRange section) = 0;
    // An iterator on one setting, at its end when it does not exist; an empty iterator (none)
    // when the section or the name is empty.
    virtual Iterator NewSettingIterator(TextRange section, TextRange name) = 0;
    // Writes value and date unless the stored date is later (then `refused` is set and the
    // answer is false). Names listed as password settings are stored obfuscated.
    virtual bool SetValue(TextRange section, TextRange name, TextRange value, std::int64_t date,
                          bool& refused) = 0;
    virtual bool SetValueOnly(TextRange section, TextRange name, TextRange value) = 0;
    virtual bool SetEffectiveDate(TextRange section, TextRange name, std::int64_t date) = 0;
    // Removes the value and records the deletion's date; a refused deletion answers true.
    virtual bool DeleteValue(TextRange section, TextRange name, std::int64_t date,
                             bool& refused) = 0;
    virtual bool FlushStore() = 0;
    virtual bool FlushSection(TextRange section) = 0;
    virtual bool FlushSetting(TextRange section, TextRange name) = 0;
    // The bulk removals go on after a failure and answer true only when every removal worked.
    virtual bool DeleteAllEffectiveDates() = 0;
    virtual bool DeleteSectionEffectiveDates(TextRange section) = 0;
    // True also when there was nothing to remove.
    virtual bool DeleteSetting(TextRange section, TextRange name) = 0;
    // Byte-wise prefix; an empty prefix selects every setting of the section.
    virtual bool DeleteSettingsWithPrefix(TextRange section, TextRange prefix) = 0;
    virtual bool DeleteAllSettings() = 0;
    // Removes every setting of the section; the section stays.
    virtual bool DeleteSectionSettings(TextRange section) = 0;
};
