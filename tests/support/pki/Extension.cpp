#include "support/pki/Extension.h"

#include "support/pki/OpenSSLHandles.h"

namespace testing_support::pki::detail {

ExtensionList::~ExtensionList() {
    for (X509_EXTENSION* extension : items_)
        X509_EXTENSION_free(extension);
}

void ExtensionList::Add(X509_EXTENSION* extension, const char* what) {
    ExtensionHolder holder(Check(extension, what));
    items_.push_back(holder.get());
    holder.release();
}

void ExtensionList::Merge(const std::vector<Extension>& extensions) {
    // Only automatic extensions are replaced: the caller's own may repeat on purpose.
    const std::size_t automatic = items_.size();
    std::vector<bool> replaced(automatic, false);
    for (const auto& wanted : extensions) {
        auto object = ObjectFromText(wanted.oid);
        OctetStringHolder value = MakeOctetString(wanted.der);
        ExtensionHolder made(Check(X509_EXTENSION_create_by_OBJ(
                                       nullptr, object.get(), wanted.critical ? 1 : 0, value.get()),
                                   "making the extension " + wanted.oid));
        for (std::size_t i = 0; i < automatic && made; ++i) {
            if (!replaced[i] && OBJ_cmp(X509_EXTENSION_get_object(items_[i]), object.get()) == 0) {
                X509_EXTENSION_free(items_[i]);
                items_[i] = made.release();
                replaced[i] = true;
            }
        }
        if (made) {
            items_.push_back(made.get());
            made.release();
        }
    }
}

} // namespace testing_support::pki::detail
