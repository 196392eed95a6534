#include "win32/Locale.h"

#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace win32 {

namespace {

struct LocaleValue {
    LCTYPE type;
    std::string_view text; // ASCII, so the A and W forms agree
};

// English (United States): the one locale of this machine.
constexpr LocaleValue userLocale[] = {
    {LOCALE_SDECIMAL, "."}, {LOCALE_STHOUSAND, ","},  {LOCALE_SGROUPING, "3;0"},
    {LOCALE_ILZERO, "1"},   {LOCALE_INEGNUMBER, "1"},
};

constexpr std::uint32_t englishUnitedStates = 0x0409;

int Fail(DWORD code) {
    SetLastError(code);
    return 0;
}

const LocaleValue* FindValue(LCID locale, LCTYPE type) {
    if (locale != LOCALE_USER_DEFAULT && locale != englishUnitedStates && locale != 0)
        return nullptr;
    for (const LocaleValue& value : userLocale)
        if (value.type == type)
            return &value;
    return nullptr;
}

template <class Unit>
int CopyOut(const std::basic_string<Unit>& text, Unit* destination, int length) {
    int needed = static_cast<int>(text.size()) + 1;
    if (length < 0 || (destination == nullptr && length != 0))
        return Fail(ERROR_INVALID_PARAMETER);
    if (length == 0)
        return needed;
    if (length < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(text.begin(), text.end(), destination);
    destination[text.size()] = 0;
    return needed;
}

template <class Unit>
int GetLocaleInfo(LCID locale, LCTYPE type, Unit* data, int length) {
    const LocaleValue* value = FindValue(locale, type);
    if (value == nullptr)
        return Fail(ERROR_INVALID_FLAGS);
    return CopyOut(std::basic_string<Unit>(value->text.begin(), value->text.end()), data, length);
}

std::u16string LocaleText(LCTYPE type) {
    std::string_view text = FindValue(LOCALE_USER_DEFAULT, type)->text;
    return std::u16string(text.begin(), text.end());
}

std::uint32_t LocaleNumber(LCTYPE type) {
    std::uint32_t value = 0;
    for (char c : FindValue(LOCALE_USER_DEFAULT, type)->text)
        if (c >= '0' && c <= '9')
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

// Group sizes from the right: the digits of Grouping in order; a final 0 means the last size
// does not repeat, otherwise it does.
std::u16string GroupDigits(std::u16string_view digits, std::uint32_t grouping,
                           std::u16string_view separator) {
    std::u16string groupText;
    for (std::uint32_t rest = grouping; rest != 0; rest /= 10)
        groupText.insert(groupText.begin(), static_cast<char16_t>(u'0' + rest % 10));
    bool repeatLast = !groupText.empty() && groupText.back() != u'0';
    std::u16string sizes;
    for (char16_t c : groupText)
        if (c != u'0')
            sizes.push_back(c);
    std::u16string out;
    std::size_t remaining = digits.size();
    std::size_t sizeIndex = 0;
    while (remaining > 0) {
        std::size_t size = remaining;
        if (sizeIndex < sizes.size())
            size = static_cast<std::size_t>(sizes[sizeIndex++] - u'0');
        else if (repeatLast && !sizes.empty())
            size = static_cast<std::size_t>(sizes.back() - u'0');
        size = std::min(size, remaining);
        std::u16string_view group = digits.substr(remaining - size, size);
        out.insert(0, group);
        remaining -= size;
        if (remaining > 0)
            out.insert(0, separator);
    }
    return out;
}

std::u16string ApplyNegativeOrder(std::u16string number, std::uint32_t order) {
    switch (order) {
    case 0:
        return u"(" + number + u")";
    case 2:
        return u"- " + number;
    case 3:
        return number + u"-";
    case 4:
        return number + u" -";
    default:
        return u"-" + number;
    }
}

} // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int length) noexcept {
    return GetLocaleInfo(locale, type, data, length);
}

int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int length) noexcept {
    return GetLocaleInfo(locale, type, data, length);
}

int GetNumberFormatW(LCID locale, std::uint32_t flags, const char16_t* value,
                     const NUMBERFMTW* format, char16_t* numberText, int length) noexcept try {
    if (value == nullptr || flags != 0 || FindValue(locale, LOCALE_SDECIMAL) == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    NUMBERFMTW localeFormat{};
    std::u16string decimal, thousand;
    if (format == nullptr) {
        decimal = LocaleText(LOCALE_SDECIMAL);
        thousand = LocaleText(LOCALE_STHOUSAND);
        localeFormat = {2,       LocaleNumber(LOCALE_ILZERO),    3, nullptr,
                        nullptr, LocaleNumber(LOCALE_INEGNUMBER)};
        format = &localeFormat;
    } else {
        if (format->lpDecimalSep == nullptr || format->lpThousandSep == nullptr ||
            format->NumDigits > 9 || format->LeadingZero > 1 || format->NegativeOrder > 4)
            return Fail(ERROR_INVALID_PARAMETER);
        decimal = format->lpDecimalSep;
        thousand = format->lpThousandSep;
    }

    std::u16string_view text(value);
    bool negative = !text.empty() && text.front() == u'-';
    if (negative)
        text.remove_prefix(1);
    std::size_t point = text.find(u'.');
    std::u16string whole(text.substr(0, point));
    std::u16string fraction(point == text.npos ? u"" : text.substr(point + 1));
    auto isDigits = [](const std::u16string& s) {
        return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    };
    if ((whole.empty() && fraction.empty()) || !isDigits(whole) || !isDigits(fraction) ||
        (point != text.npos && fraction.empty() && whole.empty()))
        return Fail(ERROR_INVALID_PARAMETER);

    // Round half up to NumDigits decimals, carrying into the whole part.
    std::u16string digits = whole + fraction;
    std::size_t keep = whole.size() + format->NumDigits;
    bool roundUp = fraction.size() > format->NumDigits && digits[keep] >= u'5';
    digits.resize(keep, u'0');
    for (std::size_t i = digits.size(); roundUp && i > 0; --i) {
        roundUp = digits[i - 1] == u'9';
        digits[i - 1] = roundUp ? u'0' : static_cast<char16_t>(digits[i - 1] + 1);
    }
    if (roundUp)
        digits.insert(digits.begin(), u'1');
    whole = digits.substr(0, digits.size() - format->NumDigits);
    fraction = digits.substr(whole.size());
    whole.erase(0, std::min(whole.find_first_not_of(u'0'), whole.size()));
    if (whole.empty() && (format->LeadingZero == 1 || format->NumDigits == 0))
        whole = u"0";

    std::u16string number = GroupDigits(whole, format->Grouping, thousand);
    if (format->NumDigits > 0)
        number += decimal + fraction;
    bool isZero = std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c == u'0'; });
    if (negative && !isZero)
        number = ApplyNegativeOrder(std::move(number), format->NegativeOrder);
    return CopyOut(number, numberText, length);
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

} // namespace win32
