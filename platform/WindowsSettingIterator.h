// Walks the settings of one section of the agent's store (or stands on one named setting).
// The section's setting names are listed once, when the walk begins, and each step reads the
// next setting by its name: settings added or removed meanwhile, by the walk or by anyone else,
// shift nothing under it, so no other setting is skipped or seen twice. A setting removed after
// the listing no longer exists when the walk reaches it; one added after it waits for the next
// walk.
#pragma once

#include "foundation/core/AutoUString.h"
#include "platform/WindowsSetting.h"
#include "win32/Registry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace WindowsPlatform {

class WSIInterface {
public:
    virtual void Next() = 0;
    virtual bool AtEnd() const = 0;
    virtual TextRange Name() = 0;
    virtual TextRange Value() = 0;
    virtual std::int64_t EffectiveDate() = 0;
    virtual bool Exists() = 0;
    virtual bool IsDeleted() = 0;
    virtual bool DeleteEffectiveDate() = 0;
    virtual bool DeleteSetting() = 0;
    virtual WSIInterface* Clone() const = 0;
    virtual void Release() noexcept = 0;
    virtual win32::HKEY RootKey() const = 0;
    virtual TextRange SectionPath() const = 0;
    virtual bool IsSingle() const = 0;
    virtual std::uint32_t Index() const = 0;
    virtual WindowsSetting& CurrentSetting() = 0;

protected:
    virtual ~WSIInterface() = default;
};

class WSIInternal final : public WSIInterface {
public:
    // A section iterator, standing on the first setting.
    WSIInternal(win32::HKEY root, TextRange sectionPath);
    // A single-setting iterator, at its end at once when the setting does not exist.
    WSIInternal(win32::HKEY root, TextRange sectionPath, TextRange name);

    void Next() override;
    bool AtEnd() const override { return atEnd_; }
    TextRange Name() override { return current_.Name(); }
    TextRange Value() override { return current_.Value(); }
    std::int64_t EffectiveDate() override { return current_.EffectiveDate(); }
    bool Exists() override { return current_.Exists(); }
    bool IsDeleted() override { return current_.IsDeleted(); }
    bool DeleteEffectiveDate() override { return current_.RemoveEffectiveDate(); }
    bool DeleteSetting() override;
    WSIInterface* Clone() const override { return new WSIInternal(*this); }
    void Release() noexcept override { delete this; }
    win32::HKEY RootKey() const override { return root_; }
    TextRange SectionPath() const override { return sectionPath_; }
    bool IsSingle() const override { return single_; }
    std::uint32_t Index() const override { return index_; }
    WindowsSetting& CurrentSetting() override { return current_; }

private:
    WSIInternal(const WSIInternal&) = default;

    win32::HKEY root_;
    AutoUString<UTF8> sectionPath_;
    bool single_;
    bool atEnd_ = false;
    std::uint32_t index_ = 0; // the next name of the list
    WindowsSetting current_;
    // Never changed once listed, so clones share it.
    std::shared_ptr<const std::vector<AutoUString<UTF16>>> names_;
};

// Owns one iterator and releases it; an empty one stands for "no iterator".
class WindowsSettingIterator {
public:
    WindowsSettingIterator() noexcept = default;
    explicit WindowsSettingIterator(WSIInterface* iterator) noexcept : iterator_(iterator) {}
    WindowsSettingIterator(WindowsSettingIterator&& other) noexcept;
    WindowsSettingIterator& operator=(WindowsSettingIterator&& other) noexcept;
    WindowsSettingIterator(const WindowsSettingIterator&) = delete;
    WindowsSettingIterator& operator=(const WindowsSettingIterator&) = delete;
    ~WindowsSettingIterator();

    explicit operator bool() const noexcept { return iterator_ != nullptr; }
    WSIInterface* operator->() const noexcept { return iterator_; }
    WSIInterface& operator*() const noexcept { return *iterator_; }

private:
    WSIInterface* iterator_ = nullptr;
};

} // namespace WindowsPlatform
