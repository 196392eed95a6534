#include "service/verbs/ConfigureCommand.h"

#include "crypto/CryptoSetup.h"
#include "documents/json/JSONWriter.h"
#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/UpperCase.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/files/FileReplacingDataSink.h"
#include "foundation/streams/TextEncodingDataAdapters.h"
#include "platform/OwnerOnlySecurity.h"
#include "platform/TextObfuscator.h"
#include "service/ConsoleLine.h"
#include "service/NerioSystemDerivedKeyEncryptor.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kUserOption[] = "--user";
constexpr char kPasswordOption[] = "--password";
constexpr char kHostnameOption[] = "--hostname";
constexpr char kDomainOption[] = "--domain";
constexpr char kPortOption[] = "--port";
constexpr char kDirectoryOption[] = "--directory";
constexpr char kInstanceOption[] = "--instance";

constexpr char kInvalidDirectoryMessage[] =
    "The specified directory for the configuration file is invalid: ";
constexpr char kWriteFailedMessage[] = "Could not write configuration file: ";

// Options follow the program and the verb.
constexpr std::size_t kFirstOption = 2;

bool StartsWith(TextRange text, TextRange prefix) noexcept {
    return text.Length() >= prefix.Length() &&
           std::memcmp(text.begin, prefix.begin, prefix.Length()) == 0;
}

AutoUString<UTF8> Joined(TextRange first, TextRange second) {
    AutoUString<UTF8> text(first);
    text.Append(second);
    return text;
}

} // namespace

TextRange FindOptionValue(CommandArguments arguments, TextRange name) {
    for (std::size_t index = kFirstOption; index < arguments.size(); ++index) {
        const TextRange argument = arguments[index].Text();
        if (!StartsWith(argument, name))
            continue;
        const char* equals = std::find(argument.begin, argument.end, '=');
        if (equals != argument.end && equals + 1 != argument.end)
            return TextRange(equals + 1, argument.end);
    }
    return TextRange();
}

std::uint32_t ParseOptionNumber(CommandArguments arguments, TextRange name) {
    std::uint32_t value = 0;
    return TryParseDecimal32(FindOptionValue(arguments, name), value) == NumeralParsed ? value : 0;
}

ConfigureOptions ParseConfigureOptions(CommandArguments arguments) {
    ConfigureOptions options;
    options.user = FindOptionValue(arguments, kUserOption);
    options.password =
        textobfuscator::UnobfuscateIfObfuscated(FindOptionValue(arguments, kPasswordOption));
    options.hostname = FindOptionValue(arguments, kHostnameOption);
    options.domain = ToUpperCase(FindOptionValue(arguments, kDomainOption));
    options.port = ParseOptionNumber(arguments, kPortOption);
    options.directory = FindOptionValue(arguments, kDirectoryOption);
    const TextRange instance = FindOptionValue(arguments, kInstanceOption);
    if (!instance.IsEmpty()) {
        options.hostname.Append("\\");
        options.hostname.Append(instance);
        options.port = 0; // a named instance finds its own port
    }
    return options;
}

FileLocation ResolveConfigFileLocation(TextRange directory, TextRange fileName) {
    if (directory.IsEmpty()) {
        const FileLocation current = GetCurrentDirectoryLocation();
        return current.IsEmpty() ? FileLocation() : ChildFileLocation(current, fileName);
    }
    const FileLocation folder(directory);
    if (folder.Attributes() == win32::INVALID_FILE_ATTRIBUTES || IsFileLocation(folder))
        return FileLocation();
    return ChildFileLocation(folder, fileName);
}

void EncryptConfigureCredentials(ConfigureOptions& options) {
    const NerioSystemDerivedKeyEncryptor encryptor;
    options.user = encryptor.Encrypt(options.user);
    options.password = encryptor.Encrypt(options.password);
}

void WriteConfigureJSON(JSONWriter& writer, const ConfigureOptions& options) {
    writer.BeginObject();
    writer.Key("user");
    writer.String(options.user);
    writer.Key("password");
    writer.String(options.password);
    writer.Key("hostname");
    writer.String(options.hostname);
    if (!options.domain.IsEmpty()) {
        writer.Key("domain");
        writer.String(options.domain);
    }
    if (options.port != 0) {
        writer.Key("port");
        writer.Integer(options.port);
    }
    writer.EndObject();
}

bool WriteConfigFile(const ConfigureOptions& options, const FileLocation& location) {
    try {
        // Anyone who can read the file can decrypt its credentials on this machine.
        const OwnerOnlySecurity ownerOnly;
        FileReplacingDataSink file;
        file.SetTarget(location, location);
        file.SetTemporaryFileSecurity(ownerOnly.Attributes());
        TextEncodingDataRemover<UTF8> bytes(file);
        JSONWriter writer(bytes);
        writer.Begin();
        WriteConfigureJSON(writer, options);
        writer.End();
        return true;
    } catch (...) {
        PrintConsoleLine(ConsoleStream::Error,
                         Joined(kWriteFailedMessage, DescribeCurrentException()));
        return false;
    }
}

bool ConfigureCommand(CommandArguments arguments) {
    InitializeCrypto(true);
    ConfigureOptions options = ParseConfigureOptions(arguments);
    const FileLocation location = ResolveConfigFileLocation(options.directory, ConfigFileName);
    if (location.IsEmpty()) {
        PrintConsoleLine(ConsoleStream::Error, Joined(kInvalidDirectoryMessage, options.directory));
        return false;
    }
    EncryptConfigureCredentials(options);
    return WriteConfigFile(options, location);
}
