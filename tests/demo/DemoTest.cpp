// scripts/demo, the README's run command, run as a user runs it (on this build's programs): the
// application must answer and nothing it started may be left running; a folder it did not make
// is never emptied.
#include "foundation/FileTestSupport.h"
#include "support/AdoptedProcesses.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedOutput;
using testing_support::ProgramRun;

// Reaps what has ended; true when no child is left at all.
bool NoChildLeft() {
    for (;;) {
        const pid_t child = waitpid(-1, nullptr, WNOHANG);
        if (child > 0)
            continue;
        return child < 0 && errno == ECHILD;
    }
}

ProgramRun RunDemo(const std::vector<std::string>& options) {
    std::vector<std::string> arguments{ZEL_SOURCE_DIR "/scripts/demo"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return testing_support::RunProgram("/bin/bash", arguments, {},
                                       CapturedOutput::StandardAndErrors);
}

// Every entry below `folder` with its content ("" for a folder, "-> target" for a link).
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else
            tree[name] = entry.is_regular_file() ? file_test::ReadFile(entry.path()) : "";
    }
    return tree;
}

std::string Names(const std::map<std::string, std::string>& tree) {
    std::string names;
    for (const auto& [name, content] : tree)
        names += name + " ";
    return names;
}

// A build of this build's programs in a folder of its own, as a user who copied them would have
// it: the programs with their crypto libraries and FIPS provider, and the trust data the demo
// signs its masthead with.
std::string CopyOfTheBuild(const testing_support::TemporaryDirectory& dir) {
    const fs::path copy = dir / "build-copy";
    fs::create_directories(copy / "bin");
    for (const char* file : {"nerio-service", "libZELcrypto64.so", "libZELcryptoFIPS64.so",
                             "fips.so", "openssl-fips.cnf", "zelarchive", "zelreg", "zelmasthead"})
        if (fs::exists(fs::path(ZEL_BUILD_DIR) / "bin" / file))
            fs::copy_file(fs::path(ZEL_BUILD_DIR) / "bin" / file, copy / "bin" / file);
    fs::copy(fs::path(ZEL_BUILD_DIR) / "trust-data", copy / "trust-data");
    return copy.string();
}

// The demo with the build's own programs out of sight: an empty folder mounted over them in a
// mount namespace of the demo's own (nothing of the build changes). Without such a namespace the
// demo runs as it is.
ProgramRun RunDemoWithTheBuildHidden(const std::vector<std::string>& options,
                                     const std::string& empty) {
    if (testing_support::RunProgram("/usr/bin/unshare", {"--mount", "true"}).exitCode != 0)
        return RunDemo(options);
    std::vector<std::string> arguments{
        "--mount",   "/bin/sh",
        "-c",        "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
        empty,       ZEL_BUILD_DIR "/bin",
        "/bin/bash", ZEL_SOURCE_DIR "/scripts/demo"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return testing_support::RunProgram("/usr/bin/unshare", arguments, {},
                                       CapturedOutput::StandardAndErrors);
}

// A demo takes a few seconds: the service downloads this machine's node (about 100 MB) over
// HTTPS with its digests, deploys it and starts the application. The second demo runs in the
// folder the first made, which it empties first, and on a copy of the build's programs with the
// build's own out of sight: the copy needs nothing of the build.
TEST(Demo, TheApplicationAnswersAndNothingIsLeftRunning) {
    const struct Case {
        bool fips;
        const char* banner;
        const char* library;
    } cases[] = {
        {false, "OpenSSL Initialized (Non-FIPS Mode)",
         "Using OpenSSL crypto library libZELcrypto64 - "},
        {true, "OpenSSL Initialized (FIPS Mode)",
         "Using OpenSSL crypto library libZELcryptoFIPS64 - "},
    };
    testing_support::TemporaryDirectory dir;
    testing_support::TemporaryDirectory empty;
    const std::string work = dir / "demo";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        {
            // Whatever the demo leaves behind becomes a child of this test.
            const testing_support::AdoptedProcesses adopted;
            const ProgramRun run =
                c.fips ? RunDemoWithTheBuildHidden(
                             {"--build-dir", CopyOfTheBuild(dir), "--work-dir", work, "--fips"},
                             empty.Path())
                       : RunDemo({"--build-dir", ZEL_BUILD_DIR, "--work-dir", work});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("Nerio demo application"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("  APP_PORT: "), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.banner), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.library), std::string::npos) << run.output;
            EXPECT_TRUE(NoChildLeft()) << "the demo left a process running";
        }
        const std::string wrapperLog = file_test::ReadFile(work + "/install/service-wrapper.log");
        EXPECT_NE(wrapperLog.find("Nerio received stop request"), std::string::npos) << wrapperLog;
        // One start in the log: the second demo began on an empty folder.
        EXPECT_EQ(wrapperLog.find("Nerio service version"),
                  wrapperLog.rfind("Nerio service version"))
            << wrapperLog;
        EXPECT_NE(
            file_test::ReadFile(work + "/install/Nerio/logs/service-app.log").find("{\"app\":"),
            std::string::npos);
    }
}

// A work folder that holds anything the demo did not make is refused before anything is done,
// and every entry in it is kept; options without their values give the usage.
TEST(Demo, AFolderItDidNotMakeIsRefusedAndKeptWhole) {
    const struct Case {
        const char* what;
        std::function<std::string(const testing_support::TemporaryDirectory&)> make;
    } cases[] = {
        {"a user's files",
         [](const testing_support::TemporaryDirectory& dir) {
             fs::create_directories(dir / "mine/project");
             dir.Put("mine/precious.txt", "keep me");
             dir.Put("mine/project/notes.txt", "and me");
             return dir / "mine";
         }},
        {"a hidden file alone",
         [](const testing_support::TemporaryDirectory& dir) {
             fs::create_directories(dir / "mine");
             dir.Put("mine/.profile", "keep me");
             return dir / "mine";
         }},
        {"a link named as the demo's marker",
         [](const testing_support::TemporaryDirectory& dir) {
             fs::create_directories(dir / "mine");
             dir.Put("precious.txt", "keep me");
             fs::create_symlink(dir / "precious.txt", dir / "mine/.nerio-demo");
             return dir / "mine";
         }},
        {"a file",
         [](const testing_support::TemporaryDirectory& dir) {
             return dir.Put("notes.txt", "keep me");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TemporaryDirectory dir;
        const std::string work = c.make(dir);
        const auto before = Tree(dir.Path());
        const ProgramRun run = RunDemo({"--build-dir", ZEL_BUILD_DIR, "--work-dir", work});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("demo: " + work), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("new or empty folder"), std::string::npos) << run.output;
        const auto after = Tree(dir.Path());
        EXPECT_TRUE(after == before) << "before: " << Names(before) << "\nafter: " << Names(after);
    }

    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--work-dir"},
                                               {"--build-dir"},
                                               {"--fips", "--work-dir"},
                                               {"--work-dir", ""},
                                               {"--bogus"}}) {
        const ProgramRun run = RunDemo(options);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output, "usage: scripts/demo [--fips] [--build-dir DIR] [--work-dir DIR]\n");
    }
}

} // namespace
