#include "foundation/core/ICUResult.h"

#include "win32/SystemMessages.h"

#include <typeinfo>
#include <unicode/utypes.h>

const std::string& ICUResult::CachedText() const noexcept {
    try {
        if (what_.empty())
            what_ = Describe();
    } catch (...) {
        what_.clear();
    }
    return what_;
}

const char* ICUResult::what() const noexcept {
    const std::string& text = CachedText();
    return text.empty() ? TypeNameText(typeid(*this)).begin : text.c_str();
}

TextRange ICUResult::MessageText() const noexcept {
    const std::string& text = CachedText();
    return text.empty() ? TypeNameText(typeid(*this)) : TextRange(text);
}

std::string ICUResult::ErrorName() const {
    return u_errorName(static_cast<UErrorCode>(code_));
}

std::string ICUResult::Describe() const {
    std::string text = "UErrorCode=" + std::to_string(static_cast<std::uint32_t>(code_)) + " [" +
                       ICUResult::ErrorName() + "]";
    if (!where_.empty())
        text += " in " + where_;
    return text;
}

std::string CharacterSetResult::Describe() const {
    std::string text = "CharacterSetResult:";
    if (!name_.empty())
        text += " " + name_ + ":";
    text += " " + ICUResult::Describe();
    if (!detail_.empty())
        text += " [\"" + detail_ + "\"]";
    return text;
}

std::string WindowsCharacterSetResult::ErrorName() const {
    auto text = win32::SystemMessageText(error_);
    if (!text)
        return {};
    std::string_view name = *text;
    std::size_t lineEnd = name.rfind("\r\n");
    return std::string(lineEnd == name.npos ? name : name.substr(0, lineEnd));
}

std::string WindowsCharacterSetResult::Describe() const {
    std::string text = "WindowsCharacterSetResult:";
    if (!Name().empty())
        text += " " + Name() + ":";
    text += " Error " + std::to_string(error_) + " (" + ErrorName() + ")";
    if (!Where().empty())
        text += " in " + Where();
    return text;
}
