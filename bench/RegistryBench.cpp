// Registry reads and writes of the stand-in against what a program would do without it: read or
// rewrite a small file of its own; and a walk over a section of the agent's setting store.
#include "platform/ConfigurationKey.h"
#include "platform/WindowsSettingStore.h"
#include "win32/Registry.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr std::u16string_view settingKey =
    u"Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\Settings\\Client\\_Nerio_Logging_LogPath";
const std::u16string text = u"/var/log/nerio/service.log";

// A system root of the benchmark's own, with one setting in it.
struct Root {
    Root() {
        char pattern[] = "/tmp/zel-bench-XXXXXX";
        path = ::mkdtemp(pattern);
        ::setenv("ZEL_SYSTEM_ROOT", path.c_str(), 1);
        win32::HKEY key = nullptr;
        win32::RegCreateKeyExW(win32::HKEY_LOCAL_MACHINE, settingKey, 0, nullptr, 0,
                               win32::KEY_ALL_ACCESS, nullptr, &key, nullptr);
        Write(key);
        win32::RegCloseKey(key);
        int fd = ::open((path + "/plain").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, text.data(), text.size() * 2 + 2));
        ::fsync(fd);
        ::close(fd);
    }
    ~Root() { std::filesystem::remove_all(path); }
    static void Write(win32::HKEY key) {
        win32::RegSetValueExW(key, u"value", 0, win32::REG_SZ,
                              reinterpret_cast<const win32::BYTE*>(text.c_str()),
                              static_cast<std::uint32_t>(text.size() * 2 + 2));
    }
    std::string path;
};

Root& TheRoot() {
    static Root root;
    return root;
}

void RegistryOpenQueryClose(benchmark::State& state) {
    TheRoot();
    char16_t buffer[256];
    for (auto _ : state) {
        win32::HKEY key = nullptr;
        win32::RegOpenKeyExW(win32::HKEY_LOCAL_MACHINE, settingKey, 0, win32::KEY_QUERY_VALUE,
                             &key);
        std::uint32_t size = sizeof buffer;
        win32::RegQueryValueExW(key, u"value", nullptr, nullptr,
                                reinterpret_cast<win32::BYTE*>(buffer), &size);
        win32::RegCloseKey(key);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(RegistryOpenQueryClose);

void ConfigurationStringRead(benchmark::State& state) {
    TheRoot();
    for (auto _ : state) {
        AutoUString<UTF8> value("default");
        ReadConfigurationString(2, "Nerio", "Logging", "LogPath", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(ConfigurationStringRead);

void PlainFileRead(benchmark::State& state) {
    std::string file = TheRoot().path + "/plain";
    char buffer[256];
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        ::close(fd);
    }
}
BENCHMARK(PlainFileRead);

void RegistrySetValue(benchmark::State& state) {
    TheRoot();
    win32::HKEY key = nullptr;
    win32::RegOpenKeyExW(win32::HKEY_LOCAL_MACHINE, settingKey, 0, win32::KEY_SET_VALUE, &key);
    for (auto _ : state)
        Root::Write(key);
    win32::RegCloseKey(key);
}
BENCHMARK(RegistrySetValue);

// The same durable replacement a careful program would make by hand: temporary file, flush, rename.
void PlainFileReplace(benchmark::State& state) {
    std::string file = TheRoot().path + "/plain";
    std::string temporary = file + ".tmp";
    for (auto _ : state) {
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, text.data(), text.size() * 2 + 2));
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.c_str(), file.c_str());
    }
}
BENCHMARK(PlainFileReplace);

// A section of 3,000 settings, each taken as the child's environment takes it: it exists, is not
// deleted, and has its value read. The settings are copies of one setting's key directory.
void SettingSectionWalk(benchmark::State& state) {
    constexpr int count = 3000;
    std::filesystem::path machine =
        std::filesystem::path(TheRoot().path) / "registry/HKEY_LOCAL_MACHINE";
    std::filesystem::path setting =
        machine /
        "Software/Wow6432Node/Tavrin/ZurodidudeDorozo/Settings/Client/_Nerio_Logging_LogPath";
    std::filesystem::path section = machine / "Software/Bench/Client";
    std::filesystem::create_directories(section);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%04d", i);
        std::filesystem::copy(setting, section / name, std::filesystem::copy_options::recursive);
    }
    WindowsPlatform::WindowsSettingStore store(win32::HKEY_LOCAL_MACHINE, "Software\\Bench");
    for (auto _ : state) {
        int taken = 0;
        for (auto it = store.NewSectionIterator("Client"); !it->AtEnd(); it->Next())
            taken += it->Exists() && !it->IsDeleted() && !it->Value().IsEmpty();
        if (taken != count)
            state.SkipWithError("settings missing from the walk");
    }
    std::filesystem::remove_all(section);
}
BENCHMARK(SettingSectionWalk)->Unit(benchmark::kMillisecond);

} // namespace
