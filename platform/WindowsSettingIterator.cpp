#include "platform/WindowsSettingIterator.h"

#include "foundation/core/Transcoding.h"
#include "platform/RegistryAccess.h"
#include "win32/ErrorCodes.h"

#include <utility>

namespace WindowsPlatform {

namespace {

AutoUString<UTF8> SettingPath(TextRange sectionPath, TextRange name) {
    AutoUString<UTF8> path(sectionPath);
    path.Append("\\");
    path.Append(name);
    return path;
}

} // namespace

WSIInternal::WSIInternal(win32::HKEY root, TextRange sectionPath)
    : root_(root), sectionPath_(sectionPath), single_(false) {
    Next();
}

WSIInternal::WSIInternal(win32::HKEY root, TextRange sectionPath, TextRange name)
    : root_(root), sectionPath_(sectionPath), single_(true),
      current_(root, SettingPath(sectionPath, name), name) {
    atEnd_ = !current_.Exists();
}

void WSIInternal::Next() {
    if (single_) {
        atEnd_ = true;
        return;
    }
    try {
        RegistryKey section;
        RegistrySubKeyInfo info;
        if (TryOpenRegistryKey(root_, sectionPath_, section, win32::KEY_READ) !=
                win32::ERROR_SUCCESS ||
            TryEnumerateRegistrySubKey(section.Get(), index_, info) != win32::ERROR_SUCCESS) {
            atEnd_ = true;
            return;
        }
        AutoUString<UTF8> name = U8FromU16(info.name);
        current_ = WindowsSetting(root_, SettingPath(sectionPath_, name), name);
        ++index_;
    } catch (...) {
        atEnd_ = true;
    }
}

bool WSIInternal::DeleteSetting() {
    if (!current_.RemoveKey())
        return false;
    if (index_ > 0)
        --index_;
    return true;
}

WindowsSettingIterator::WindowsSettingIterator(WindowsSettingIterator&& other) noexcept
    : iterator_(std::exchange(other.iterator_, nullptr)) {}

WindowsSettingIterator& WindowsSettingIterator::operator=(WindowsSettingIterator&& other) noexcept {
    if (this != &other) {
        if (iterator_)
            iterator_->Release();
        iterator_ = std::exchange(other.iterator_, nullptr);
    }
    return *this;
}

WindowsSettingIterator::~WindowsSettingIterator() {
    if (iterator_)
        iterator_->Release();
}

} // namespace WindowsPlatform
