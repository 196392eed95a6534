#include "win32/CommandLine.h"

#include "win32/CodePages.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/LocalMemory.h"
#include "win32/ModuleFileName.h"
#include "win32/internal/CommandLineText.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace win32 {

namespace {

std::u16string WideFromAnsi(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), units);
    return wide;
}

std::u16string ReadCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::u16string> arguments;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t stop = bytes.find('\0', start);
        if (stop == std::string::npos)
            stop = bytes.size();
        arguments.push_back(WideFromAnsi(std::string_view(bytes).substr(start, stop - start)));
        start = stop + 1;
    }
    return detail::CommandLineText(arguments);
}

std::u16string ExecutablePath() {
    char16_t path[4096];
    const std::uint32_t length = GetModuleFileNameW(nullptr, path, std::size(path));
    return std::u16string(path, length);
}

} // namespace

const char16_t* GetCommandLineW() noexcept {
    static const std::u16string text = [] {
        try {
            return ReadCommandLine();
        } catch (...) {
            return std::u16string();
        }
    }();
    return text.c_str();
}

char16_t** CommandLineToArgvW(const char16_t* commandLine, int* count) noexcept try {
    if (!commandLine || !count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (DWORD injected = TakeInjectedFailure("CommandLineToArgvW")) {
        SetLastError(injected);
        return nullptr;
    }
    const std::vector<std::u16string> arguments =
        *commandLine ? detail::SplitCommandLine(commandLine)
                     : std::vector<std::u16string>{ExecutablePath()};
    // One block: the pointers, their terminating null, then the texts they point to.
    std::size_t units = 0;
    for (const std::u16string& argument : arguments)
        units += argument.size() + 1;
    const std::size_t pointerBytes = (arguments.size() + 1) * sizeof(char16_t*);
    void* block = LocalAlloc(LMEM_FIXED, pointerBytes + units * sizeof(char16_t));
    if (!block)
        return nullptr;
    auto** pointers = static_cast<char16_t**>(block);
    auto* text = reinterpret_cast<char16_t*>(static_cast<char*>(block) + pointerBytes);
    for (const std::u16string& argument : arguments) {
        *pointers++ = text;
        std::memcpy(text, argument.c_str(), (argument.size() + 1) * sizeof(char16_t));
        text += argument.size() + 1;
    }
    *pointers = nullptr;
    *count = static_cast<int>(arguments.size());
    return static_cast<char16_t**>(block);
} catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

} // namespace win32
