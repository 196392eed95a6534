// One setting of the agent's store in the registry: the key <section path>\<name> with the
// REG_SZ values "value" and "effective date" (a calendar-time text in the local zone of the
// writer). A key with a date and no value marks a deleted setting. The record reads each item
// from the registry at most once and answers later questions from its cache; its own writes
// update the cache.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/time/CalendarTime.h"
#include "win32/Registry.h"

#include <cstdint>
#include <limits>

namespace WindowsPlatform {

inline constexpr std::int64_t NoEffectiveDate = std::numeric_limits<std::int64_t>::min();

class WindowsSetting {
public:
    WindowsSetting() = default;
    WindowsSetting(win32::HKEY root, TextRange keyPath, TextRange name);

    TextRange Name() const noexcept { return name_; }
    TextRange KeyPath() const noexcept { return keyPath_; }
    // The value's text, empty when absent.
    TextRange Value();
    bool HasValue();
    // NoEffectiveDate when absent or not a calendar-time text.
    std::int64_t EffectiveDate();
    // The key exists and holds a value or a date.
    bool Exists();
    // A date and no value.
    bool IsDeleted();

    bool SetValueAsOf(TextRange value, std::int64_t date, bool& refused);
    bool DeleteAsOf(std::int64_t date, bool& refused);
    bool WriteValue(TextRange value);
    bool WriteEffectiveDate(std::int64_t date);
    bool RemoveValue();
    bool RemoveEffectiveDate();
    bool RemoveKey();
    bool Flush();

private:
    enum State : std::int32_t { Unknown = 0, Yes = 1, No = 2 };

    void Load();
    // The calendar-time text of a date in the current local zone; DataOverflow for a year that
    // has no four-digit text.
    static CalendarTimeText DateText(std::int64_t date);
    bool WriteDateText(const CalendarTimeText& text);

    win32::HKEY root_ = nullptr;
    AutoUString<UTF8> keyPath_;
    AutoUString<UTF8> name_;
    State keyState_ = Unknown;     // Yes: the key exists
    State deletedState_ = Unknown; // Yes: deleted
    State valueState_ = Unknown;   // Yes: present
    AutoUString<UTF8> value_;
    State dateState_ = Unknown; // Yes: present
    std::int64_t effectiveDate_ = NoEffectiveDate;
};

} // namespace WindowsPlatform

// The dated record of one setting, as the store's interface knows it.
using RegImpSetting = WindowsPlatform::WindowsSetting;
