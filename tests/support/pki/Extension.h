// An extension of a certificate, a revocation list or a revoked entry, given as its DER value.
#pragma once

#include <string>
#include <vector>

typedef struct X509_extension_st X509_EXTENSION;

namespace testing_support::pki {

struct Extension {
    // A dotted object identifier or a name the crypto library knows.
    std::string oid;
    // The DER of the value (what the extension's OCTET STRING holds).
    std::string der;
    bool critical = false;
};

namespace detail {

// Frees the extensions it holds. `Add` the automatic ones first; `Merge` then lets each of the
// caller's extensions replace the automatic one with its identifier, in place, and appends the
// others (repeats included).
class ExtensionList {
public:
    ExtensionList() = default;
    ~ExtensionList();
    ExtensionList(const ExtensionList&) = delete;
    ExtensionList& operator=(const ExtensionList&) = delete;

    // Takes `extension` (an i2d-made one); a null one throws PkiError naming `what`.
    void Add(X509_EXTENSION* extension, const char* what);
    void Merge(const std::vector<Extension>& extensions);
    const std::vector<X509_EXTENSION*>& Items() const { return items_; }

private:
    std::vector<X509_EXTENSION*> items_;
};

} // namespace detail

} // namespace testing_support::pki
