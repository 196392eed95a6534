#include "platform/RegistryAccess.h"

#include "foundation/core/ICUResult.h"
#include "foundation/core/Transcoding.h"
#include "foundation/core/WindowsError.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "win32/ErrorCodes.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace win32;

namespace {

std::u16string_view View(const AutoUString<UTF16>& text) {
    return text.View();
}

// UTF-16 text up to its first NUL.
AutoUString<UTF8> TextBeforeNul(std::u16string_view units) {
    units = units.substr(0, units.find(u'\0'));
    return U8FromU16(U16TextRange(units));
}

// Tells once that the setting `setting` holds no valid UTF-16 text (an unpaired surrogate), and
// once more only after it was read well in between, so a setting read at every check does not
// fill the log.
class UnreadableSettings {
public:
    void Report(const std::string& setting) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!reported_.insert(setting).second)
                return;
            any_ = true;
        }
        std::string line =
            "The setting " + setting + " is not valid UTF-16 text and is taken as absent";
        if (IsLogCategoryEnabled("critical")) {
            LogStatement("critical") << TextRange(line);
            return;
        }
        // Settings that choose the log itself are read before there is one to tell.
        const std::lock_guard<std::mutex> hold(lock_);
        if (held_.size() < heldLimit)
            held_.push_back(std::move(line));
    }
    // Writes the lines that were held while no log took them.
    void LogHeld() {
        std::vector<std::string> lines;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            lines.swap(held_);
        }
        for (const std::string& line : lines) {
            if (IsLogCategoryEnabled("critical"))
                LogStatement("critical") << TextRange(line);
        }
    }
    // Costs nothing while no setting was reported.
    void Readable(TextRange keyPath, TextRange name) {
        if (!any_)
            return;
        const std::lock_guard<std::mutex> hold(lock_);
        reported_.erase(SettingName(keyPath, name));
        any_ = !reported_.empty();
    }

    static std::string SettingName(TextRange keyPath, TextRange name) {
        std::string setting(keyPath.View());
        return setting.append("\\").append(name.View());
    }

private:
    // A process without a log (a command verb) keeps only a few.
    static constexpr std::size_t heldLimit = 16;

    std::mutex lock_;
    std::set<std::string, std::less<>> reported_;
    std::vector<std::string> held_;
    std::atomic<bool> any_ = false;
};

UnreadableSettings unreadableSettings;

// Reads a value into `buffer` of `size` bytes; the code, with type and size updated.
std::uint32_t QueryInto(HKEY key, const AutoUString<UTF16>& name, std::u16string& buffer,
                        std::uint32_t& type, std::uint32_t& size) {
    return RegQueryValueExW(key, View(name), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                            &size);
}

// `own` and, when there is one, the subject in parentheses after it.
std::string WithSubject(TextRange own, const std::string& subject) {
    std::string text(own.View());
    if (!subject.empty())
        text.append(" (").append(subject).append(")");
    return text;
}

} // namespace

namespace Windows {

TextRange RegistryValueFailure::MessageText() const noexcept {
    try {
        if (message_.empty())
            message_ = WithSubject(TypeNameText(typeid(*this)), subject_);
        return TextRange(message_);
    } catch (...) {
        return TypeNameText(typeid(*this));
    }
}

const char* RegistryValueFailure::what() const noexcept {
    return CachedAnsiWhat(what_);
}

TextRange RegistryError::MessageText() const noexcept {
    try {
        if (message_.empty())
            message_ = WithSubject(Error::MessageText(), subject_);
        return TextRange(message_);
    } catch (...) {
        return Error::MessageText();
    }
}

const char* RegistryError::what() const noexcept {
    return CachedAnsiWhat(what_);
}

} // namespace Windows

std::string RegistryValueSubject(HKEY root, TextRange key, TextRange name) {
    std::string subject = "the registry value \"" + std::string(name.View()) + "\" of \"";
    if (root == HKEY_LOCAL_MACHINE)
        subject += "HKEY_LOCAL_MACHINE\\";
    else if (root == HKEY_CURRENT_USER)
        subject += "HKEY_CURRENT_USER\\";
    return subject.append(key.View()).append("\"");
}

std::uint32_t TryOpenRegistryKey(HKEY root, TextRange key, RegistryKey& holder, REGSAM access) {
    HKEY opened = nullptr;
    std::uint32_t code = RegOpenKeyExW(root, View(U16FromU8(key)), 0, access, &opened);
    if (code == ERROR_SUCCESS)
        holder.Reset(opened);
    return code;
}

RegistryKey OpenRegistryKey(HKEY root, TextRange key, REGSAM access) {
    RegistryKey holder;
    ThrowWindowsErrorIfNonZero(TryOpenRegistryKey(root, key, holder, access));
    return holder;
}

std::uint32_t CreateRegistryKey(HKEY root, TextRange key, RegistryKey& holder,
                                std::uint32_t options, REGSAM access,
                                const SECURITY_ATTRIBUTES* security) {
    HKEY created = nullptr;
    std::uint32_t code = RegCreateKeyExW(root, View(U16FromU8(key)), 0, nullptr, options, access,
                                         security, &created, nullptr);
    if (code == ERROR_SUCCESS)
        holder.Reset(created);
    return code;
}

bool RegistryKeyExists(HKEY root, TextRange key, REGSAM access) {
    RegistryKey holder;
    return TryOpenRegistryKey(root, key, holder, access) == ERROR_SUCCESS;
}

bool EnsureRegistryKey(HKEY root, TextRange key) {
    RegistryKey holder;
    if (TryOpenRegistryKey(root, key, holder, KEY_READ) == ERROR_SUCCESS)
        return true;
    return CreateRegistryKey(root, key, holder, 0, KEY_ALL_ACCESS, nullptr) == ERROR_SUCCESS;
}

std::optional<AutoUString<UTF8>> ReadRegistrySzValue(HKEY key, TextRange name, TextRange keyPath) {
    AutoUString<UTF16> wideName = U16FromU8(name);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (RegQueryValueExW(key, View(wideName), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // Two bytes more than the value, so that the text always ends inside the buffer.
    std::u16string buffer(size / 2 + 1, u'\0');
    size = static_cast<std::uint32_t>(buffer.size() * 2);
    if (QueryInto(key, wideName, buffer, type, size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    buffer.resize(size / 2);
    try {
        AutoUString<UTF8> text = TextBeforeNul(buffer);
        unreadableSettings.Readable(keyPath, name);
        return text;
    } catch (const WindowsCharacterSetResult&) {
        unreadableSettings.Report(UnreadableSettings::SettingName(keyPath, name));
        return std::nullopt;
    }
}

void LogUnreadableSettingsHeldBeforeTheLog() {
    unreadableSettings.LogHeld();
}

std::optional<AutoUString<UTF8>> ReadRegistrySzSetting(HKEY root, TextRange key, TextRange name) {
    RegistryKey holder;
    if (TryOpenRegistryKey(root, key, holder, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return std::nullopt;
    return ReadRegistrySzValue(holder.Get(), name, key);
}

std::optional<std::uint32_t> ReadRegistryDwordSetting(HKEY root, TextRange key, TextRange name) {
    RegistryKey holder;
    if (TryOpenRegistryKey(root, key, holder, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return std::nullopt;
    std::uint32_t type = 0;
    BYTE data[4] = {};
    std::uint32_t size = sizeof data;
    if (RegQueryValueExW(holder.Get(), View(U16FromU8(name)), nullptr, &type, data, &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return std::nullopt;
    return data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t{data[3]} << 24);
}

bool WriteRegistrySzSetting(HKEY root, TextRange key, TextRange name, TextRange text) {
    AutoUString<UTF16> wideText = U16FromU8(text);
    AutoUString<UTF16> wideName = U16FromU8(name);
    RegistryKey holder;
    if (CreateRegistryKey(root, key, holder, 0, KEY_ALL_ACCESS, nullptr) != ERROR_SUCCESS)
        return false;
    std::u16string data(wideText.View());
    data.push_back(u'\0');
    return RegSetValueExW(holder.Get(), View(wideName), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<std::uint32_t>(data.size() * 2)) == ERROR_SUCCESS;
}

AutoUString<UTF8> ReadRegistryStringValue(HKEY root, TextRange key, TextRange name) {
    const auto failIfNonZero = [&](std::uint32_t code) {
        if (code != ERROR_SUCCESS)
            throw Windows::RegistryError(code, RegistryValueSubject(root, key, name));
    };
    RegistryKey holder;
    failIfNonZero(TryOpenRegistryKey(root, key, holder, KEY_READ));
    AutoUString<UTF16> wideName = U16FromU8(name);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    failIfNonZero(RegQueryValueExW(holder.Get(), View(wideName), nullptr, &type, nullptr, &size));
    if (size == 0)
        throw Windows::RegistryValueIsEmpty(RegistryValueSubject(root, key, name));
    if (type != REG_SZ)
        throw Windows::WrongRegistryType(RegistryValueSubject(root, key, name));
    std::u16string buffer((size + 1) / 2, u'\0');
    failIfNonZero(QueryInto(holder.Get(), wideName, buffer, type, size));
    buffer.resize((size + 1) / 2);
    return TextBeforeNul(buffer);
}

std::uint32_t ReadRegistryString(HKEY key, TextRange name, AutoUString<UTF16>& text) {
    AutoUString<UTF16> wideName = U16FromU8(name);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (std::uint32_t code = RegQueryValueExW(key, View(wideName), nullptr, &type, nullptr, &size))
        return code;
    std::u16string buffer((size + 1) / 2, u'\0');
    if (std::uint32_t code = QueryInto(key, wideName, buffer, type, size))
        return code;
    if (type == REG_SZ) {
        buffer.resize((size + 1) / 2);
        buffer.resize(std::min(buffer.size(), buffer.find(u'\0')));
        text = U16TextRange(std::u16string_view(buffer));
    }
    return ERROR_SUCCESS;
}

std::pair<std::uint32_t, std::uint32_t>
QueryRegistryValue(HKEY key, TextRange name, std::uint8_t* buffer, std::uint32_t size) {
    std::uint32_t type = 0;
    ThrowWindowsErrorIfNonZero(
        RegQueryValueExW(key, View(U16FromU8(name)), nullptr, &type, buffer, &size));
    return {type, size};
}

std::uint32_t TryEnumerateRegistrySubKey(HKEY key, std::uint32_t index, RegistrySubKeyInfo& info) {
    std::uint32_t longestName = 0;
    std::uint32_t longestClass = 0;
    if (std::uint32_t code =
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longestName, &longestClass,
                             nullptr, nullptr, nullptr, nullptr, nullptr))
        return code;
    std::u16string name(longestName + 1, u'\0');
    std::u16string keyClass(longestClass + 1, u'\0');
    auto nameLength = static_cast<std::uint32_t>(name.size());
    auto classLength = static_cast<std::uint32_t>(keyClass.size());
    FILETIME lastWrite{};
    if (std::uint32_t code = RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr,
                                           keyClass.data(), &classLength, &lastWrite))
        return code;
    info.name = U16TextRange(std::u16string_view(name).substr(0, nameLength));
    info.keyClass = U16TextRange(std::u16string_view(keyClass).substr(0, classLength));
    info.lastWriteTime = lastWrite;
    return ERROR_SUCCESS;
}

std::uint32_t TryListRegistrySubKeyNames(HKEY key, std::vector<AutoUString<UTF16>>& names) {
    names.clear();
    std::vector<std::u16string> listed;
    if (std::uint32_t code = RegListSubKeyNamesW(key, listed))
        return code;
    names.reserve(listed.size());
    for (const auto& name : listed)
        names.emplace_back(U16TextRange(std::u16string_view(name)));
    return ERROR_SUCCESS;
}

bool EnumerateRegistrySubKey(HKEY key, std::uint32_t index, RegistrySubKeyInfo& info) {
    std::uint32_t code = TryEnumerateRegistrySubKey(key, index, info);
    if (code == ERROR_NO_MORE_ITEMS)
        return false;
    ThrowWindowsErrorIfNonZero(code);
    return true;
}
