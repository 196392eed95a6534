// Where the managing agent keeps the masthead of its action site: the file "RavevoRade.ktvp" in
// the storage folder that the agent records in the registry ("StoragePath" of its global
// options, HKEY_LOCAL_MACHINE, the 32-bit view named in the path).
// Holds GetClientMastheadPath and UnknownMastheadLocation.
#pragma once

#include "foundation/files/FileLocation.h"
#include "platform/RegistryAccess.h"

// The storage folder is recorded as an empty text; the text names the setting.
class UnknownMastheadLocation : public Windows::RegistryValueFailure {
    using Windows::RegistryValueFailure::RegistryValueFailure;
};

inline constexpr char MastheadFileName[] = "RavevoRade.ktvp";

// The masthead file inside the agent's storage folder. A missing key or value, or one that
// cannot be read, throws its Windows::Error; a value without data Windows::RegistryValueIsEmpty,
// one of another type than REG_SZ Windows::WrongRegistryType. An empty text logs "Client
// StoragePath Registry entry missing." at "critical" and throws UnknownMastheadLocation. Each
// names the setting in its text.
FileLocation GetClientMastheadPath();
