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

// The names of the section's settings; none when the section cannot be opened or listed.
std::shared_ptr<const std::vector<AutoUString<UTF16>>> ListSettingNames(win32::HKEY root,
                                                                        TextRange sectionPath) {
    auto names = std::make_shared<std::vector<AutoUString<UTF16>>>();
    try {
        RegistryKey section;
        if (TryOpenRegistryKey(root, sectionPath, section, win32::KEY_READ) !=
                win32::ERROR_SUCCESS ||
            TryListRegistrySubKeyNames(section.Get(), *names) != win32::ERROR_SUCCESS)
            names->clear();
    } catch (...) {
        names->clear();
    }
    return names;
}

} // namespace

WSIInternal::WSIInternal(win32::HKEY root, TextRange sectionPath)
    : root_(root), sectionPath_(sectionPath), single_(false),
      names_(ListSettingNames(root, sectionPath_)) {
    Next();
}

WSIInternal::WSIInternal(win32::HKEY root, TextRange sectionPath, TextRange name)
    : root_(root), sectionPath_(sectionPath), single_(true),
      current_(root, SettingPath(sectionPath, name), name) {
    atEnd_ = !current_.Exists();
}

void WSIInternal::Next() {
    if (single_ || index_ >= names_->size()) {
        atEnd_ = true;
        return;
    }
    try {
        AutoUString<UTF8> name = U8FromU16((*names_)[index_]);
        current_ = WindowsSetting(root_, SettingPath(sectionPath_, name), name);
        ++index_;
    } catch (...) {
        atEnd_ = true;
    }
}

bool WSIInternal::DeleteSetting() {
    return current_.RemoveKey();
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
