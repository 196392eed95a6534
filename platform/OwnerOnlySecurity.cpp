#include "platform/OwnerOnlySecurity.h"

#include "foundation/core/WindowsError.h"

#include <memory>

namespace {

struct AclFreer {
    void operator()(win32::ACL* acl) const noexcept { win32::LocalFree(acl); }
};

} // namespace

OwnerOnlySecurity::OwnerOnlySecurity() {
    const win32::EXPLICIT_ACCESS_W entry{
        win32::GENERIC_ALL,
        win32::SET_ACCESS,
        win32::NO_INHERITANCE,
        {win32::TRUSTEE_IS_NAME, win32::TRUSTEE_IS_USER, win32::CURRENT_USER_TRUSTEE_NAME}};
    win32::PACL made = nullptr;
    ThrowWindowsErrorIfNonZero(win32::SetEntriesInAclW(1, &entry, nullptr, &made));
    const std::unique_ptr<win32::ACL, AclFreer> acl(made);
    // No owner: the creator owns what it makes.
    descriptor_.dacl = *acl;
    descriptor_.control = win32::SE_DACL_PROTECTED;
    attributes_.lpSecurityDescriptor = &descriptor_;
}
