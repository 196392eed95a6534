// "--configure": writes "db_config.json", the application's database connection, with the user
// name and password encrypted under the machine-bound key (NerioSystemDerivedKeyEncryptor), so
// that the application on this machine alone can read them. The file is readable by the account
// that wrote it and no other.
//
//   nerio-service --configure --user=U --password=P --hostname=H --domain=D --port=N
//                 --instance=I --directory=DIR
//
// Every option is name=value and may be left out. The password may be given obfuscated
// ("{obf}..."). An instance makes the host name "H\I" and drops the port; the domain is written
// upper-cased. The file goes into DIR, or the current directory.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/files/FileLocation.h"
#include "service/CommandArguments.h"

#include <cstdint>

class JSONWriter;

inline constexpr char ConfigFileName[] = "db_config.json";

struct ConfigureOptions {
    AutoUString<UTF8> user;
    AutoUString<UTF8> password;
    AutoUString<UTF8> hostname;
    AutoUString<UTF8> domain;
    std::uint32_t port = 0; // 0: none
    AutoUString<UTF8> directory;
};

// The value of the first argument from element 2 on that begins with `name` and has a '=' before
// its last byte: what follows that first '='. Empty when there is none.
TextRange FindOptionValue(CommandArguments arguments, TextRange name);
// The option's decimal value; 0 when it is absent or not a number that fits.
std::uint32_t ParseOptionNumber(CommandArguments arguments, TextRange name);
// Throws when an obfuscated password cannot be turned back into plain text.
ConfigureOptions ParseConfigureOptions(CommandArguments arguments);

// The file in `directory`, or in the current directory when it is empty; the empty location
// when the directory is missing or a file. InvalidFileAttrs when its attributes can be read once
// but not twice.
FileLocation ResolveConfigFileLocation(TextRange directory, TextRange fileName);
// The user name and password replaced by their cipher texts (empty texts too).
void EncryptConfigureCredentials(ConfigureOptions& options);
// One object: "user", "password", "hostname", then "domain" unless empty and "port" unless 0.
void WriteConfigureJSON(JSONWriter& writer, const ConfigureOptions& options);
// Replaces the file whole, or prints "Could not write configuration file: " and the reason to
// standard error and leaves it as it was.
bool WriteConfigFile(const ConfigureOptions& options, const FileLocation& location);

// The verb: crypto set-up (FIPS), options, location, encryption, file. False after printing the
// reason; exceptions of the crypto set-up, the options or the encryption reach the caller.
bool ConfigureCommand(CommandArguments arguments);
