#include "documents/masthead/ClientMastheadPath.h"

#include "foundation/files/FileName.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "platform/ConfigurationKey.h"
#include "platform/RegistryAccess.h"

#include <string>

FileLocation GetClientMastheadPath() {
    // Validated once, as the single file name it must be.
    static const FileName fileName(MastheadFileName);
    static const std::string globalOptionsKey = std::string(AgentRegistryKey) + "\\GlobalOptions";

    AutoUString<UTF8> folder =
        ReadRegistryStringValue(win32::HKEY_LOCAL_MACHINE, globalOptionsKey, "StoragePath");
    if (folder.IsEmpty()) {
        if (IsLogCategoryEnabled("critical"))
            LogStatement("critical") << "Client StoragePath Registry entry missing.";
        throw UnknownMastheadLocation(
            RegistryValueSubject(win32::HKEY_LOCAL_MACHINE, globalOptionsKey, "StoragePath"));
    }
    return ChildFileLocation(FileLocation(std::move(folder)), fileName.Text());
}
