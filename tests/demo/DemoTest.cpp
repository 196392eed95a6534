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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

// The demo run from the folder `folder`, as a user who gives it paths relative to where they are.
ProgramRun RunDemoIn(const std::string& folder, const std::vector<std::string>& options) {
    std::vector<std::string> arguments{"-c", "cd \"$0\" && exec /bin/bash \"$@\"", folder,
                                       ZEL_SOURCE_DIR "/scripts/demo"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return testing_support::RunProgram("/bin/sh", arguments, {}, CapturedOutput::StandardAndErrors);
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

bool MountNamespacesCanBeMade() {
    return testing_support::RunProgram("/usr/bin/unshare", {"--mount", "true"}).exitCode == 0;
}

// The demo with the folder `source` mounted at `target`, in a mount namespace of the demo's own:
// nothing changes outside it.
ProgramRun RunDemoWithAMount(const std::string& source, const std::string& target,
                             const std::vector<std::string>& options) {
    std::vector<std::string> arguments{
        "--mount", "/bin/sh", "-c",        "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
        source,    target,    "/bin/bash", ZEL_SOURCE_DIR "/scripts/demo"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return testing_support::RunProgram("/usr/bin/unshare", arguments, {},
                                       CapturedOutput::StandardAndErrors);
}

// The demo with the build's own programs out of sight: an empty folder mounted over them (nothing
// of the build changes). Without a mount namespace the demo runs as it is.
ProgramRun RunDemoWithTheBuildHidden(const std::vector<std::string>& options,
                                     const std::string& empty) {
    if (!MountNamespacesCanBeMade())
        return RunDemo(options);
    return RunDemoWithAMount(empty, ZEL_BUILD_DIR "/bin", options);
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

// Gives `path`, and everything below it, to the account nobody.
void GiveToNobody(const std::string& path) {
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& entry : fs::recursive_directory_iterator(path))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
}

// A machine an earlier demo left in `folder`: its marker and some of what it made.
void PutEarlierMachine(const testing_support::TemporaryDirectory& dir, const std::string& folder) {
    fs::create_directories(dir / (folder + "/install/cert"));
    dir.Put(folder + "/.nerio-demo", "A machine of scripts/demo.\n");
    dir.Put(folder + "/install/service-wrapper.log", "a log\n");
    dir.Put(folder + "/console.log", "Debugging ZEL Nerio Service.\n");
}

// A work folder that holds anything the demo did not make, or that another account could have
// put there, is refused before anything is done, and every entry in it is kept; options without
// their values give the usage.
TEST(Demo, AFolderItDidNotMakeIsRefusedAndKeptWhole) {
    const struct Case {
        const char* what;
        // The folder to give --work-dir.
        std::function<std::string(const testing_support::TemporaryDirectory&)> make;
        // Given relative to the folder the demo runs in (the temporary one), not as a whole path.
        bool relative = false;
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
        // A re-run removes what the earlier demo made, never what the user added since.
        {"a user's file beside an earlier demo's machine",
         [](const testing_support::TemporaryDirectory& dir) {
             PutEarlierMachine(dir, "mine");
             dir.Put("mine/notes.txt", "keep me");
             return dir / "mine";
         }},
        {"a user's folder beside an earlier demo's machine",
         [](const testing_support::TemporaryDirectory& dir) {
             PutEarlierMachine(dir, "mine");
             fs::create_directories(dir / "mine/project");
             return dir / "mine";
         }},
        // Another account's marker says nothing of the demo's own runs.
        {"another account's folder with a marker",
         [](const testing_support::TemporaryDirectory& dir) {
             PutEarlierMachine(dir, "theirs");
             GiveToNobody(dir / "theirs");
             return dir / "theirs";
         }},
        {"another account's marker in a folder all may write",
         [](const testing_support::TemporaryDirectory& dir) {
             PutEarlierMachine(dir, "shared");
             GiveToNobody(dir / "shared/.nerio-demo");
             EXPECT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
             return dir / "shared";
         }},
        // Whoever owns it can swap what the demo makes there for links while it runs.
        {"another account's empty folder",
         [](const testing_support::TemporaryDirectory& dir) {
             fs::create_directories(dir / "theirs");
             GiveToNobody(dir / "theirs");
             return dir / "theirs";
         }},
        // A name that begins with '-' is a folder, never an option of the commands it reaches.
        {"a user's files in a folder named like an option",
         [](const testing_support::TemporaryDirectory& dir) {
             fs::create_directories(dir / "-x");
             dir.Put("-x/precious.txt", "keep me");
             return dir / "-x";
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TemporaryDirectory dir;
        const std::string work = c.make(dir);
        const auto before = Tree(dir.Path());
        const ProgramRun run =
            c.relative ? RunDemoIn(dir.Path(), {"--build-dir", ZEL_BUILD_DIR, "--work-dir",
                                                fs::relative(work, dir.Path()).string()})
                       : RunDemo({"--build-dir", ZEL_BUILD_DIR, "--work-dir", work});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("demo: " + work), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("new or empty folder"), std::string::npos) << run.output;
        const auto after = Tree(dir.Path());
        EXPECT_TRUE(after == before) << "before: " << Names(before) << "\nafter: " << Names(after);
    }

    // Given twice, the last one counts: the user's folder is refused as above.
    testing_support::TemporaryDirectory dir;
    const std::string mine = dir.Put("precious.txt", "keep me");
    const ProgramRun twice = RunDemo(
        {"--build-dir", ZEL_BUILD_DIR, "--work-dir", dir / "new", "--work-dir", dir.Path()});
    EXPECT_EQ(twice.exitCode, 1) << twice.output;
    EXPECT_EQ(file_test::ReadFile(mine), "keep me");
    EXPECT_FALSE(fs::exists(dir / "new"));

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

// The marker goes last when an earlier machine is removed: a removal that stops halfway (an
// entry that cannot be removed here, as Ctrl-C would stop it) leaves a folder that the next demo
// still knows as its own.
TEST(Demo, AnEarlierMachineRemovedOnlyInPartKeepsItsMarker) {
    if (!MountNamespacesCanBeMade())
        GTEST_SKIP() << "no mount namespace can be made here";
    testing_support::TemporaryDirectory dir;
    testing_support::TemporaryDirectory empty;
    PutEarlierMachine(dir, "demo");
    const ProgramRun run =
        RunDemoWithAMount(empty.Path(), dir / "demo/install",
                          {"--build-dir", ZEL_BUILD_DIR, "--work-dir", dir / "demo"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(dir / "demo/.nerio-demo")) << Names(Tree(dir / "demo"));
    EXPECT_FALSE(fs::exists(dir / "demo/console.log")) << Names(Tree(dir / "demo"));
}

} // namespace
