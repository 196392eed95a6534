// Internal to the stand-in: the name an account goes by in messages and in GetUserNameW.
#pragma once

#include <string>
#include <sys/types.h>

namespace win32::detail {

// "SYSTEM" for root, else the user's name in the password database, else the uid in decimal.
std::string AccountNameOfUid(uid_t uid);

} // namespace win32::detail
