// The user's special folders as SHGetFolderPathW gives them. The local application data folder
// is where Linux keeps a user's data: $XDG_DATA_HOME, or ".local/share" in the home folder.
#pragma once

#include "win32/Types.h"

#include <cstdint>

namespace win32 {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000);
}

inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr DWORD MAX_PATH = 260;

// `path` holds MAX_PATH units and receives the folder without a trailing separator. With
// CSIDL_FLAG_CREATE a missing folder is made (mode 0700). A folder that does not fit fails with
// HRESULT_FROM_WIN32(206); other folders than the local application data with E_INVALIDARG.
HRESULT SHGetFolderPathW(void* owner, int folder, HANDLE token, DWORD flags, char16_t* path);

} // namespace win32
