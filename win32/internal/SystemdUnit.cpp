#include "win32/internal/SystemdUnit.h"

#include "win32/ErrorCodes.h"
#include "win32/Wtf8.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/RegistryTree.h"
#include "win32/internal/SmallFiles.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::detail {

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

std::string HostPath(std::string_view path) {
    const char* prefix = std::getenv("ZEL_SYSTEMD_ROOT");
    std::string full = prefix ? prefix : "";
    while (!full.empty() && full.back() == '/')
        full.pop_back();
    return full.append(path);
}

std::string UnitFolder() {
    return HostPath("/etc/systemd/system");
}

std::string WantsLink(const std::string& unitName) {
    return UnitFolder() + "/multi-user.target.wants/" + unitName;
}

bool SystemdRuns() {
    struct stat info;
    return ::stat(HostPath("/run/systemd/system").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Unit files expand specifiers ('%') everywhere and variables ('$') in commands, and a value
// ends at the line's end: control characters cannot be written at all.
bool AppendUnitText(std::string_view text, bool quoted, bool command, std::string& out) {
    if (quoted)
        out += '"';
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
        if (quoted && (c == '"' || c == '\\'))
            out += '\\';
        if (c == '%' || (command && c == '$'))
            out += c;
        out += c;
    }
    if (quoted)
        out += '"';
    return true;
}

bool ComposeUnit(const BootUnit& unit, std::string& text) {
    text = "# Starts the service at boot and stops it at shutdown. Written when the service was\n"
           "# installed; deleting the service removes it.\n"
           "[Unit]\nDescription=";
    bool fits = AppendUnitText(Wtf8FromUtf16(unit.displayName), false, false, text);
    text += "\nWants=network-online.target\nAfter=network-online.target\n\n"
            "[Service]\nType=simple\nExecStart=";
    fits = fits && AppendUnitText(unit.image, true, true, text);
    text += "\nEnvironment=";
    for (const std::string& entry : unit.environment) {
        if (&entry != &unit.environment.front())
            text += ' ';
        fits = fits && AppendUnitText(entry, true, false, text);
    }
    // The service stops what it started; only the main process gets the stop signal. It makes
    // a control group below its own for each child it starts (their jobs), which systemd leaves
    // to it when delegated.
    text += "\nKillMode=mixed\nDelegate=yes\n\n[Install]\nWantedBy=multi-user.target\n";
    return fits;
}

} // namespace

std::string BootUnitName(std::u16string_view serviceName) {
    std::string name = "zel-";
    for (char c : Wtf8FromUtf16(registry::FoldName(serviceName))) {
        if (c >= 'A' && c <= 'Z')
            name += static_cast<char>(c - 'A' + 'a');
        else if ((c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':')
            name += c;
        else
            name.append("\\x")
                .append(1, hexDigits[static_cast<unsigned char>(c) >> 4])
                .append(1, hexDigits[static_cast<unsigned char>(c) & 0xF]);
    }
    return name + ".service";
}

std::uint32_t InstallBootUnit(const BootUnit& unit) {
    if (!SystemdRuns())
        return ERROR_SUCCESS;
    std::string text;
    if (!ComposeUnit(unit, text))
        return ERROR_INVALID_NAME;
    const std::string unitName = BootUnitName(unit.serviceName);
    const std::string link = WantsLink(unitName);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path(), error);
    if (error)
        return Win32ErrorFromErrno(error.value(), OperationFamily::Directory);
    if (std::uint32_t code = ReplaceSmallFile(UnitFolder() + "/" + unitName, text, 0644))
        return code;
    ::unlink(link.c_str());
    if (::symlink(("../" + unitName).c_str(), link.c_str()) != 0) {
        const std::uint32_t code = Win32ErrorFromErrno(errno, OperationFamily::File);
        RemoveBootUnit(unit.serviceName);
        return code;
    }
    // On disk before the service's record takes its name, which a power loss must not leave
    // without its unit.
    for (const std::string& folder :
         {UnitFolder(), std::filesystem::path(link).parent_path().string()}) {
        if (int failure = FlushDirectory(folder))
            return Win32ErrorFromErrno(failure, OperationFamily::Directory);
    }
    return ERROR_SUCCESS;
}

void RemoveBootUnit(std::u16string_view serviceName) {
    const std::string unitName = BootUnitName(serviceName);
    // The link first: a unit that is no longer linked never starts.
    ::unlink(WantsLink(unitName).c_str());
    ::unlink((UnitFolder() + "/" + unitName).c_str());
}

bool HasBootUnit(std::u16string_view serviceName) {
    const std::string unitName = BootUnitName(serviceName);
    struct stat info;
    return ::lstat(WantsLink(unitName).c_str(), &info) == 0 ||
           ::lstat((UnitFolder() + "/" + unitName).c_str(), &info) == 0;
}

} // namespace win32::detail
