#include "zelreg/ZelregCommands.h"

#include "win32/ErrorCodes.h"
#include "win32/Registry.h"
#include "win32/SystemMessages.h"
#include "win32/Wtf8.h"
#include "zelreg/RegistryText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace zelreg {

namespace {

using win32::HKEY;
using win32::LSTATUS;

constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Thrown inside a command; RunCommand prints it and answers 1.
struct Failure {
    std::string text;
};

std::string ErrorText(LSTATUS code) {
    auto text = win32::SystemMessageText(code);
    std::string message = text ? std::string(*text) : "error " + std::to_string(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

void Check(LSTATUS code, const std::string& what) {
    if (code != win32::ERROR_SUCCESS)
        throw Failure{what + ": " + ErrorText(code)};
}

std::u16string Wide(std::string_view text) {
    auto wide = win32::Utf16FromWtf8(text);
    if (!wide)
        throw Failure{"not UTF-8: " + std::string(text)};
    return *wide;
}

class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_)
            win32::RegCloseKey(key_);
    }
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

struct KeyName {
    HKEY root;
    std::string rootName;
    std::u16string path;
    std::string text;
};

KeyName ParseKeyName(const std::string& text) {
    KeyName name;
    std::string_view rest;
    if (!SplitRootKey(text, name.root, name.rootName, rest))
        throw Failure{"a key starts with HKLM, HKCU, HKCR, HKU or HKEY_...: " + text};
    name.path = Wide(rest);
    name.text = text;
    return name;
}

// Opens the key, creating it when asked; false when it does not exist and is not to be made.
bool OpenKey(const KeyName& name, bool create, win32::REGSAM access, Key& key) {
    LSTATUS code = create ? win32::RegCreateKeyExW(name.root, name.path, 0, nullptr, 0, access,
                                                   nullptr, key.Out(), nullptr)
                          : win32::RegOpenKeyExW(name.root, name.path, 0, access, key.Out());
    if (code == win32::ERROR_FILE_NOT_FOUND && !create)
        return false;
    Check(code, name.text);
    return true;
}

std::vector<Value> ReadValues(HKEY key, const std::string& where) {
    std::vector<Value> values;
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t nameLength = 0;
        std::uint32_t dataSize = 0;
        Check(win32::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &nameLength, &dataSize, nullptr, nullptr),
              where);
        std::u16string name(nameLength + 1, u'\0');
        Value value;
        value.data.resize(dataSize);
        nameLength += 1;
        LSTATUS code = win32::RegEnumValueW(key, index, name.data(), &nameLength, nullptr,
                                            &value.type, value.data.data(), &dataSize);
        if (code == win32::ERROR_NO_MORE_ITEMS)
            return values;
        if (code == win32::ERROR_MORE_DATA) { // grew meanwhile: ask again
            --index;
            continue;
        }
        Check(code, where);
        value.name = name.substr(0, nameLength);
        value.data.resize(dataSize);
        values.push_back(std::move(value));
    }
}

std::vector<std::u16string> ReadSubKeys(HKEY key, const std::string& where) {
    std::vector<std::u16string> names;
    for (std::uint32_t index = 0;; ++index) {
        char16_t name[512];
        std::uint32_t length = 512;
        LSTATUS code =
            win32::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (code == win32::ERROR_NO_MORE_ITEMS)
            return names;
        Check(code, where);
        names.emplace_back(name, length);
    }
}

std::u16string Join(const std::u16string& path, const std::u16string& name) {
    return path.empty() ? name : path + u"\\" + name;
}

// Writes a key and everything below it. A key's line is written when it has values, or when
// it has neither values nor sub keys (so that import makes it); a root's only with values.
void ExportKey(const KeyName& name, std::ostream& out) {
    Key key;
    if (!OpenKey(name, false, win32::KEY_READ, key))
        return;
    std::string where = FormatKeyLine(name.rootName, name.path);
    std::vector<Value> values = ReadValues(key.Get(), where);
    std::vector<std::u16string> subKeys = ReadSubKeys(key.Get(), where);
    if (!values.empty() || (subKeys.empty() && !name.path.empty()))
        out << where << "\n";
    for (const auto& value : values)
        out << FormatValueLine(value) << "\n";
    for (const auto& subKey : subKeys)
        ExportKey({name.root, name.rootName, Join(name.path, subKey), {}}, out);
}

std::vector<std::uint8_t> ParseBinary(std::string_view text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c != ',' && c != ' '; });
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned byte = 0;
        auto [end, code] = std::from_chars(
            digits.data() + i, digits.data() + std::min(i + 2, digits.size()), byte, 16);
        if (code != std::errc() || end != digits.data() + i + 2)
            throw Failure{"hex data must be pairs of hex digits: " + std::string(text)};
        data.push_back(static_cast<std::uint8_t>(byte));
    }
    return data;
}

Value ValueFromArguments(const std::string& name, const std::string& type,
                         const std::vector<std::string>& data) {
    Value value;
    value.name = Wide(name);
    auto single = [&] {
        if (data.size() != 1)
            throw Failure{type + " takes one data argument"};
        return data[0];
    };
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
        value.type = type == "REG_SZ" ? win32::REG_SZ : win32::REG_EXPAND_SZ;
        value.data = StringData(Wide(single()));
    } else if (type == "REG_MULTI_SZ") {
        value.type = win32::REG_MULTI_SZ;
        for (const auto& item : data) {
            auto bytes = StringData(Wide(item));
            value.data.insert(value.data.end(), bytes.begin(), bytes.end());
        }
        value.data.insert(value.data.end(), {0, 0});
    } else if (type == "REG_DWORD") {
        std::string text = single();
        bool hex = text.starts_with("0x") || text.starts_with("0X");
        std::uint32_t number = 0;
        const char* begin = text.data() + (hex ? 2 : 0);
        auto [end, code] = std::from_chars(begin, text.data() + text.size(), number, hex ? 16 : 10);
        if (code != std::errc() || end != text.data() + text.size() || begin == end)
            throw Failure{"REG_DWORD takes a number from 0 to 4294967295: " + text};
        value.type = win32::REG_DWORD;
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16),
                      static_cast<std::uint8_t>(number >> 24)};
    } else if (type == "REG_BINARY") {
        value.type = win32::REG_BINARY;
        value.data = ParseBinary(single());
    } else if (type.starts_with("hex(") && type.ends_with(")")) {
        std::string_view number(type.data() + 4, type.size() - 5);
        auto [end, code] =
            std::from_chars(number.data(), number.data() + number.size(), value.type);
        if (code != std::errc() || end != number.data() + number.size())
            throw Failure{"hex(N) takes a decimal type: " + type};
        value.data = data.empty() ? std::vector<std::uint8_t>() : ParseBinary(single());
    } else {
        throw Failure{"unknown type " + type};
    }
    return value;
}

void SetValue(HKEY key, const Value& value, const std::string& where) {
    Check(win32::RegSetValueExW(key, value.name, 0, value.type, value.data.data(),
                                static_cast<std::uint32_t>(value.data.size())),
          where);
}

void Import(std::istream& in) {
    std::unique_ptr<Key> key;
    std::string line;
    std::string where;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string at = "line " + std::to_string(number);
        if (line.empty() || line.front() == ';' || line == exportHeader)
            continue;
        std::string error;
        if (line.front() == '[') {
            std::size_t close = line.rfind(']');
            if (close == std::string::npos || close != line.size() - 1)
                throw Failure{at + ": a key line ends with ']'"};
            std::string_view inner(line.data() + 1, close - 1);
            KeyName name;
            std::string_view rest;
            if (!SplitRootKey(inner, name.root, name.rootName, rest) ||
                !ParseKeyPath(rest, name.path, error))
                throw Failure{at + ": " + (error.empty() ? "unknown root key" : error)};
            name.text = std::string(inner);
            key = std::make_unique<Key>();
            OpenKey(name, true, win32::KEY_ALL_ACCESS, *key);
            where = name.text;
            continue;
        }
        Value value;
        if (!ParseValueLine(line, value, error))
            throw Failure{at + ": " + error};
        if (!key)
            throw Failure{at + ": a value before any key line"};
        SetValue(key->Get(), value, where);
    }
}

// The host name's first label in upper case, at most 15 characters: Windows' computer name.
std::string ComputerName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        throw Failure{"the host name cannot be read"};
    std::string name(host, std::strlen(host));
    name = name.substr(0, std::min(name.find('.'), std::size_t{15}));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

// The 32 hex digits of a machine id as a GUID: 8-4-4-4-12, lower case.
std::string MachineGuid(const std::string& file) {
    std::ifstream in(file);
    std::string id;
    std::getline(in, id);
    if (id.size() != 32 || !std::all_of(id.begin(), id.end(), [](unsigned char c) {
            return std::isxdigit(c) && !std::isupper(c);
        }))
        throw Failure{file + " holds no machine id (32 lower-case hex digits)"};
    return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" +
           id.substr(16, 4) + "-" + id.substr(20);
}

// Writes each machine value that is not there yet; existing ones are never changed.
void Init(const std::string& machineIdFile, std::ostream& out) {
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const struct {
        const char* key;
        const char* name;
        const char* type;
        std::function<std::string()> data;
    } seeds[] = {
        {"HKLM\\SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", "REG_SZ",
         [&] { return MachineGuid(machineIdFile); }},
        {"HKLM\\System\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName",
         "REG_SZ", ComputerName},
        {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "InstallDate", "REG_DWORD",
         [&] { return std::to_string(now); }},
    };
    for (const auto& seed : seeds) {
        KeyName name = ParseKeyName(seed.key);
        Key key;
        OpenKey(name, true, win32::KEY_ALL_ACCESS, key);
        LSTATUS code =
            win32::RegQueryValueExW(key.Get(), Wide(seed.name), nullptr, nullptr, nullptr, nullptr);
        if (code == win32::ERROR_SUCCESS)
            continue;
        if (code != win32::ERROR_FILE_NOT_FOUND)
            Check(code, std::string(seed.key) + "\\" + seed.name);
        Value value = ValueFromArguments(seed.name, seed.type, {seed.data()});
        SetValue(key.Get(), value, seed.key);
        out << seed.name << " = " << DisplayData(value) << "\n";
    }
}

int Usage(std::ostream& err) {
    err << "usage: zelreg init [--machine-id FILE] | query KEY [NAME] | set KEY NAME TYPE DATA... "
           "| delete KEY [NAME] | export [KEY] | import [FILE]\n";
    return exitUsage;
}

} // namespace

int RunCommand(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
               std::ostream& err) {
    if (arguments.empty())
        return Usage(err);
    const std::string& command = arguments[0];
    std::size_t count = arguments.size() - 1;
    try {
        if (command == "init" && (count == 0 || (count == 2 && arguments[1] == "--machine-id"))) {
            Init(count == 2 ? arguments[2] : "/etc/machine-id", out);
        } else if (command == "query" && (count == 1 || count == 2)) {
            KeyName name = ParseKeyName(arguments[1]);
            Key key;
            if (!OpenKey(name, false, win32::KEY_READ, key))
                throw Failure{name.text + ": the key does not exist"};
            if (count == 2) {
                std::u16string valueName = Wide(arguments[2]);
                std::uint32_t size = 0;
                Value value{valueName, 0, {}};
                Check(win32::RegQueryValueExW(key.Get(), valueName, nullptr, &value.type, nullptr,
                                              &size),
                      name.text + "\\" + arguments[2]);
                value.data.resize(size);
                Check(win32::RegQueryValueExW(key.Get(), valueName, nullptr, &value.type,
                                              value.data.data(), &size),
                      name.text + "\\" + arguments[2]);
                value.data.resize(size);
                out << DisplayData(value) << "\n";
            } else {
                for (const auto& value : ReadValues(key.Get(), name.text))
                    out << FormatValueLine(value) << "\n";
                for (const auto& subKey : ReadSubKeys(key.Get(), name.text))
                    out << FormatKeyLine(name.rootName, Join(name.path, subKey)) << "\n";
            }
        } else if (command == "set" && count >= 3) {
            KeyName name = ParseKeyName(arguments[1]);
            Value value = ValueFromArguments(arguments[2], arguments[3],
                                             {arguments.begin() + 4, arguments.end()});
            Key key;
            OpenKey(name, true, win32::KEY_ALL_ACCESS, key);
            SetValue(key.Get(), value, name.text);
        } else if (command == "delete" && (count == 1 || count == 2)) {
            KeyName name = ParseKeyName(arguments[1]);
            if (count == 2) {
                Key key;
                if (!OpenKey(name, false, win32::KEY_ALL_ACCESS, key))
                    throw Failure{name.text + ": the key does not exist"};
                Check(win32::RegDeleteValueW(key.Get(), Wide(arguments[2])),
                      name.text + "\\" + arguments[2]);
            } else {
                Check(win32::RegDeleteTreeW(name.root, name.path), name.text);
            }
        } else if (command == "export" && count <= 1) {
            out << exportHeader << "\n";
            if (count == 1) {
                ExportKey(ParseKeyName(arguments[1]), out);
            } else {
                for (const char* root : {"HKCR", "HKCU", "HKLM", "HKU"})
                    ExportKey(ParseKeyName(root), out);
            }
        } else if (command == "import" && count <= 1) {
            if (count == 1) {
                std::ifstream file(arguments[1], std::ios::binary);
                if (!file)
                    throw Failure{arguments[1] + ": cannot be opened"};
                Import(file);
            } else {
                Import(in);
            }
        } else {
            return Usage(err);
        }
    } catch (const Failure& failure) {
        err << "zelreg: " << failure.text << "\n";
        return exitFailed;
    }
    out.flush();
    return out ? 0 : exitFailed;
}

} // namespace zelreg
