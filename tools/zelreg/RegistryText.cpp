#include "zelreg/RegistryText.h"

#include "win32/Wtf8.h"

#include <charconv>
#include <cstdio>

namespace zelreg {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr struct {
    std::string_view name;
    std::string_view shortName;
    win32::HKEY (*key)();
} roots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", [] { return win32::HKEY_CLASSES_ROOT; }},
    {"HKEY_CURRENT_USER", "HKCU", [] { return win32::HKEY_CURRENT_USER; }},
    {"HKEY_LOCAL_MACHINE", "HKLM", [] { return win32::HKEY_LOCAL_MACHINE; }},
    {"HKEY_USERS", "HKU", [] { return win32::HKEY_USERS; }},
};

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
bool IsHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string Hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", digits, value);
    return buffer;
}

// Appends text as UTF-8; `escape` may write a unit its own way instead (it must for control
// characters and lone surrogates, which have no readable form).
template <typename Escape>
void AppendText(std::string& out, std::u16string_view text, Escape escape) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            out += win32::Wtf8FromUtf16(text.substr(i, 2));
            ++i;
        } else if (!escape(out, text[i])) {
            out += win32::Wtf8FromUtf16(text.substr(i, 1));
        }
    }
}

bool NeedsCodeEscape(char16_t unit) {
    return unit < 0x20 || unit == 0x7F || IsSurrogate(unit);
}

std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    AppendText(out, text, [](std::string& target, char16_t unit) {
        switch (unit) {
        case u'\\':
            target += "\\\\";
            return true;
        case u'"':
            target += "\\\"";
            return true;
        case u'\n':
            target += "\\n";
            return true;
        case u'\r':
            target += "\\r";
            return true;
        case u'\t':
            target += "\\t";
            return true;
        default:
            if (!NeedsCodeEscape(unit))
                return false;
            target += "\\u" + Hex(unit, 4);
            return true;
        }
    });
    return out + "\"";
}

bool ParseHexUnit(std::string_view& in, int digits, unsigned& value) {
    if (in.size() < static_cast<std::size_t>(digits))
        return false;
    auto [end, error] = std::from_chars(in.data(), in.data() + digits, value, 16);
    if (error != std::errc() || end != in.data() + digits)
        return false;
    in.remove_prefix(static_cast<std::size_t>(digits));
    return true;
}

// Moves the UTF-8 bytes gathered so far into `out` as UTF-16.
bool FlushBytes(std::string& bytes, std::u16string& out) {
    auto units = win32::Utf16FromWtf8(bytes);
    if (!units)
        return false;
    out += *units;
    bytes.clear();
    return true;
}

bool Unquote(std::string_view& in, std::u16string& out, std::string& error) {
    out.clear();
    if (in.empty() || in.front() != '"') {
        error = "a quoted string was expected";
        return false;
    }
    in.remove_prefix(1);
    std::string bytes;
    while (!in.empty() && in.front() != '"') {
        char c = in.front();
        in.remove_prefix(1);
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (in.empty())
            break;
        char escaped = in.front();
        in.remove_prefix(1);
        unsigned unit = 0;
        switch (escaped) {
        case '\\':
        case '"':
            bytes += escaped;
            break;
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'u':
            if (!ParseHexUnit(in, 4, unit)) {
                error = "\\u needs four hex digits";
                return false;
            }
            if (!FlushBytes(bytes, out)) {
                error = "the text is not UTF-8";
                return false;
            }
            out += static_cast<char16_t>(unit);
            break;
        default:
            error = std::string("unknown escape \\") + escaped;
            return false;
        }
    }
    if (in.empty()) {
        error = "the quoted string does not end";
        return false;
    }
    in.remove_prefix(1);
    if (!FlushBytes(bytes, out)) {
        error = "the text is not UTF-8";
        return false;
    }
    return true;
}

bool Consume(std::string_view& in, std::string_view prefix) {
    if (!in.starts_with(prefix))
        return false;
    in.remove_prefix(prefix.size());
    return true;
}

std::u16string Units(const Bytes& data) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return units;
}

Bytes UnitBytes(std::u16string_view units) {
    Bytes data;
    for (char16_t unit : units) {
        data.push_back(static_cast<std::uint8_t>(unit));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return data;
}

// The text of a value that is exactly one terminated string.
bool AsString(const Value& value, std::u16string& text) {
    if (value.data.size() < 2 || value.data.size() % 2 != 0)
        return false;
    text = Units(value.data);
    if (text.back() != 0)
        return false;
    text.pop_back();
    return text.find(u'\0') == std::u16string::npos;
}

// The strings of a value that is exactly a list of non-empty terminated strings and a final
// terminator (a lone terminator is the empty list).
bool AsList(const Value& value, std::vector<std::u16string>& strings) {
    strings.clear();
    if (value.data.size() < 2 || value.data.size() % 2 != 0)
        return false;
    std::u16string all = Units(value.data);
    if (all.size() == 1 && all[0] == 0)
        return true;
    if (all.size() < 3 || all[all.size() - 1] != 0 || all[all.size() - 2] != 0)
        return false;
    all.resize(all.size() - 2);
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t end = std::min(all.find(u'\0', start), all.size());
        if (end == start)
            return false;
        strings.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool ParseHexBytes(std::string_view& in, Bytes& data, std::string& error) {
    while (!in.empty()) {
        unsigned byte = 0;
        if ((!data.empty() && !Consume(in, ",")) || !ParseHexUnit(in, 2, byte)) {
            error = "hex data must be two-digit bytes separated by ','";
            return false;
        }
        data.push_back(static_cast<std::uint8_t>(byte));
    }
    return true;
}

bool ParseList(std::string_view& in, Bytes& data, std::string& error) {
    std::u16string text;
    while (!in.empty()) {
        if ((!data.empty() && !Consume(in, ",")) || !Unquote(in, text, error))
            return false;
        if (text.empty() || text.find(u'\0') != std::u16string::npos) {
            error = "a list holds non-empty strings without NUL";
            return false;
        }
        Bytes item = StringData(text);
        data.insert(data.end(), item.begin(), item.end());
    }
    data.insert(data.end(), {0, 0});
    return true;
}

} // namespace

Bytes StringData(std::u16string_view text) {
    Bytes data = UnitBytes(text);
    data.insert(data.end(), {0, 0});
    return data;
}

std::string FormatValueLine(const Value& value) {
    std::string line = value.name.empty() ? "@" : Quote(value.name);
    line += "=";
    std::u16string text;
    std::vector<std::u16string> strings;
    if ((value.type == win32::REG_SZ || value.type == win32::REG_EXPAND_SZ) &&
        AsString(value, text))
        return line + (value.type == win32::REG_SZ ? "sz:" : "expand_sz:") + Quote(text);
    if (value.type == win32::REG_DWORD && value.data.size() == 4) {
        unsigned number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                          (static_cast<unsigned>(value.data[3]) << 24);
        return line + "dword:" + Hex(number, 8);
    }
    if (value.type == win32::REG_MULTI_SZ && AsList(value, strings)) {
        line += "multi_sz:";
        for (std::size_t i = 0; i < strings.size(); ++i)
            line += (i ? "," : "") + Quote(strings[i]);
        return line;
    }
    line += "hex(" + std::to_string(value.type) + "):";
    for (std::size_t i = 0; i < value.data.size(); ++i)
        line += (i ? "," : "") + Hex(value.data[i], 2);
    return line;
}

bool ParseValueLine(std::string_view line, Value& value, std::string& error) {
    value = Value{};
    if (!Consume(line, "@") && !Unquote(line, value.name, error))
        return false;
    if (!Consume(line, "=")) {
        error = "'=' was expected after the value name";
        return false;
    }
    std::u16string text;
    bool parsed = false;
    if (Consume(line, "sz:")) {
        value.type = win32::REG_SZ;
        parsed = Unquote(line, text, error);
        value.data = StringData(text);
    } else if (Consume(line, "expand_sz:")) {
        value.type = win32::REG_EXPAND_SZ;
        parsed = Unquote(line, text, error);
        value.data = StringData(text);
    } else if (Consume(line, "multi_sz:")) {
        value.type = win32::REG_MULTI_SZ;
        parsed = ParseList(line, value.data, error);
    } else if (Consume(line, "dword:")) {
        unsigned number = 0;
        value.type = win32::REG_DWORD;
        parsed = ParseHexUnit(line, 8, number);
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16),
                      static_cast<std::uint8_t>(number >> 24)};
        if (!parsed)
            error = "a dword is eight hex digits";
    } else if (Consume(line, "hex(")) {
        auto [end, code] = std::from_chars(line.data(), line.data() + line.size(), value.type);
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        parsed =
            code == std::errc() && Consume(line, "):") && ParseHexBytes(line, value.data, error);
        if (!parsed && error.empty())
            error = "hex(<type>): was expected";
    } else {
        error = "unknown value kind";
    }
    if (parsed && !line.empty()) {
        error = "unexpected text after the value";
        parsed = false;
    }
    return parsed;
}

std::string FormatKeyPath(std::u16string_view path) {
    std::string out;
    AppendText(out, path, [](std::string& target, char16_t unit) {
        if (unit != u'%' && !NeedsCodeEscape(unit))
            return false;
        target += "%" + Hex(unit, 4);
        return true;
    });
    return out;
}

std::string FormatKeyLine(std::string_view rootName, std::u16string_view path) {
    std::string line = "[" + std::string(rootName);
    if (!path.empty())
        line += "\\" + FormatKeyPath(path);
    return line + "]";
}

bool ParseKeyPath(std::string_view text, std::u16string& path, std::string& error) {
    path.clear();
    std::string bytes;
    while (!text.empty()) {
        char c = text.front();
        text.remove_prefix(1);
        if (c != '%') {
            bytes += c;
            continue;
        }
        unsigned unit = 0;
        if (!ParseHexUnit(text, 4, unit)) {
            error = "'%' needs four hex digits";
            return false;
        }
        if (!FlushBytes(bytes, path)) {
            error = "the key name is not UTF-8";
            return false;
        }
        path += static_cast<char16_t>(unit);
    }
    if (!FlushBytes(bytes, path)) {
        error = "the key name is not UTF-8";
        return false;
    }
    return true;
}

bool SplitRootKey(std::string_view text, win32::HKEY& root, std::string& rootName,
                  std::string_view& rest) {
    std::string_view first = text.substr(0, text.find('\\'));
    for (const auto& candidate : roots) {
        if (first == candidate.name || first == candidate.shortName) {
            root = candidate.key();
            rootName = candidate.name;
            rest = first.size() < text.size() ? text.substr(first.size() + 1) : std::string_view();
            return true;
        }
    }
    return false;
}

std::string DisplayData(const Value& value) {
    std::u16string text;
    std::vector<std::u16string> strings;
    if ((value.type == win32::REG_SZ || value.type == win32::REG_EXPAND_SZ) &&
        AsString(value, text))
        return win32::Wtf8FromUtf16(text);
    if (value.type == win32::REG_DWORD && value.data.size() == 4)
        return std::to_string(value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                              (static_cast<std::uint32_t>(value.data[3]) << 24));
    if (value.type == win32::REG_MULTI_SZ && AsList(value, strings)) {
        std::string lines;
        for (std::size_t i = 0; i < strings.size(); ++i)
            lines += (i ? "\n" : "") + win32::Wtf8FromUtf16(strings[i]);
        return lines;
    }
    std::string hex;
    for (std::uint8_t byte : value.data)
        hex += Hex(byte, 2);
    return hex;
}

} // namespace zelreg
