#include "platform/WindowsSetting.h"

#include "foundation/core/Transcoding.h"
#include "foundation/time/CalendarTime.h"
#include "foundation/time/TimeParser.h"
#include "foundation/time/TimeZoneState.h"
#include "platform/RegistryAccess.h"
#include "win32/ErrorCodes.h"

namespace WindowsPlatform {

namespace {

constexpr char valueName[] = "value";
constexpr char dateName[] = "effective date";

bool SucceededOrMissing(std::uint32_t code) {
    return code == win32::ERROR_SUCCESS || code == win32::ERROR_FILE_NOT_FOUND;
}

// A date text that does not parse counts as no date.
std::int64_t ParseEffectiveDate(const std::optional<AutoUString<UTF8>>& text) {
    if (!text || text->IsEmpty())
        return NoEffectiveDate;
    try {
        return ParseCalendarTime(*text).ToMicroseconds();
    } catch (...) {
        return NoEffectiveDate;
    }
}

// Deletes one value of the key, opened for setting values; a missing value is success.
bool DeleteValueOf(win32::HKEY root, TextRange keyPath, std::u16string_view name) {
    RegistryKey key;
    if (TryOpenRegistryKey(root, keyPath, key, win32::KEY_SET_VALUE) != win32::ERROR_SUCCESS)
        return false;
    return SucceededOrMissing(win32::RegDeleteValueW(key.Get(), name));
}

} // namespace

WindowsSetting::WindowsSetting(win32::HKEY root, TextRange keyPath, TextRange name)
    : root_(root), keyPath_(keyPath), name_(name) {}

void WindowsSetting::Load() {
    RegistryKey key;
    bool opened = TryOpenRegistryKey(root_, keyPath_, key, win32::KEY_READ) == win32::ERROR_SUCCESS;
    keyState_ = opened ? Yes : No;
    if (valueState_ == Unknown) {
        auto text = opened ? ReadRegistrySzValue(key.Get(), valueName, keyPath_) : std::nullopt;
        valueState_ = text ? Yes : No;
        value_ = text ? std::move(*text) : AutoUString<UTF8>();
    }
    if (dateState_ == Unknown) {
        effectiveDate_ =
            opened ? ParseEffectiveDate(ReadRegistrySzValue(key.Get(), dateName, keyPath_))
                   : NoEffectiveDate;
        dateState_ = effectiveDate_ == NoEffectiveDate ? No : Yes;
    }
    // A key holding neither value counts as no setting.
    if (valueState_ == No && dateState_ == No)
        keyState_ = No;
}

TextRange WindowsSetting::Value() {
    if (valueState_ == Unknown)
        Load();
    return value_;
}

bool WindowsSetting::HasValue() {
    if (valueState_ == Unknown)
        Load();
    return valueState_ == Yes;
}

std::int64_t WindowsSetting::EffectiveDate() {
    if (dateState_ == Unknown)
        Load();
    return effectiveDate_;
}

bool WindowsSetting::Exists() {
    if (keyState_ == Unknown)
        Load();
    return keyState_ == Yes;
}

bool WindowsSetting::IsDeleted() {
    if (deletedState_ == Unknown) {
        if (valueState_ == Unknown || dateState_ == Unknown)
            Load();
        deletedState_ = valueState_ == No && dateState_ == Yes ? Yes : No;
    }
    return deletedState_ == Yes;
}

bool WindowsSetting::SetValueAsOf(TextRange value, std::int64_t date, bool& refused) {
    std::int64_t stored = EffectiveDate();
    if (stored != NoEffectiveDate && date < stored) {
        refused = true;
        return false;
    }
    refused = false;
    AutoUString<UTF8> copy(value);
    // A date that has no text throws here, before anything is written.
    CalendarTimeText dateText = DateText(date);
    if (!WriteValue(copy))
        return false;
    bool written = WriteDateText(dateText);
    value_ = std::move(copy);
    valueState_ = Yes;
    effectiveDate_ = date;
    dateState_ = Yes;
    deletedState_ = No;
    keyState_ = Yes;
    return written;
}

bool WindowsSetting::DeleteAsOf(std::int64_t date, bool& refused) {
    std::int64_t stored = EffectiveDate();
    if (stored != NoEffectiveDate && date < stored) {
        refused = true;
        return true;
    }
    refused = false;
    CalendarTimeText dateText = DateText(date);
    if (!RemoveValue())
        return false;
    value_.Clear();
    valueState_ = No;
    bool written = WriteDateText(dateText);
    if (written) {
        keyState_ = Yes;
        deletedState_ = Yes;
        effectiveDate_ = date;
        dateState_ = Yes;
    } else {
        effectiveDate_ = NoEffectiveDate;
        keyState_ = deletedState_ = dateState_ = Unknown;
    }
    return written;
}

bool WindowsSetting::WriteValue(TextRange value) {
    return WriteRegistrySzSetting(root_, keyPath_, valueName, value);
}

bool WindowsSetting::WriteEffectiveDate(std::int64_t date) {
    return WriteDateText(DateText(date));
}

CalendarTimeText WindowsSetting::DateText(std::int64_t date) {
    return FormatTime(date, CurrentZoneOffset());
}

bool WindowsSetting::WriteDateText(const CalendarTimeText& text) {
    return WriteRegistrySzSetting(root_, keyPath_, dateName, text);
}

bool WindowsSetting::RemoveValue() {
    return EnsureRegistryKey(root_, keyPath_) && DeleteValueOf(root_, keyPath_, u"value");
}

bool WindowsSetting::RemoveEffectiveDate() {
    if (!DeleteValueOf(root_, keyPath_, u"effective date"))
        return false;
    effectiveDate_ = NoEffectiveDate;
    dateState_ = No;
    deletedState_ = Unknown;
    return true;
}

bool WindowsSetting::RemoveKey() {
    std::string_view path = keyPath_.View();
    std::size_t separator = path.rfind('\\');
    if (separator == std::string_view::npos)
        return false;
    RegistryKey parent;
    std::uint32_t code =
        TryOpenRegistryKey(root_, path.substr(0, separator), parent, win32::KEY_SET_VALUE);
    if (code == win32::ERROR_SUCCESS) {
        AutoUString<UTF16> last = U16FromU8(path.substr(separator + 1));
        code = win32::RegDeleteKeyW(parent.Get(), last.View());
    }
    // Without its section there is nothing to remove either.
    if (!SucceededOrMissing(code))
        return false;
    keyState_ = valueState_ = dateState_ = deletedState_ = No;
    value_.Clear();
    effectiveDate_ = NoEffectiveDate;
    return true;
}

bool WindowsSetting::Flush() {
    RegistryKey key;
    return TryOpenRegistryKey(root_, keyPath_, key, win32::KEY_WRITE) == win32::ERROR_SUCCESS &&
           win32::RegFlushKey(key.Get()) == win32::ERROR_SUCCESS;
}

} // namespace WindowsPlatform
