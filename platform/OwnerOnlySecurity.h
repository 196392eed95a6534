// Security for a file that holds secrets: a protected DACL whose one entry gives the current
// user full access, so that only the account that made the file can open it (here: mode 0600).
#pragma once

#include "win32/FileApi.h"
#include "win32/Security.h"

class OwnerOnlySecurity {
public:
    // Windows::Error when the access list cannot be made.
    OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    // For the creating calls; valid while the object lives.
    const win32::SECURITY_ATTRIBUTES* Attributes() const noexcept { return &attributes_; }

private:
    win32::SECURITY_DESCRIPTOR descriptor_{};
    win32::SECURITY_ATTRIBUTES attributes_;
};
