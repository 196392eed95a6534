#include "Fetch.h"
#include "support/NodeServer.h"
#include "support/ProgramRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace server_tests;
using testing::HasSubstr;
using testing::Not;
using testing_support::NodeServer;
using testing_support::RunProgram;
using testing_support::ServerFixturePath;

const std::string PrivateKey =
    "-----BEGIN PRIVATE KEY-----\nMIGHAgEAsecret\n-----END PRIVATE KEY-----\n";

// The app's two streams together, as the service's log receives them.
testing_support::ProgramRun RunApp(const testing_support::EnvironmentChanges& environment) {
    return RunProgram("/bin/sh", {"-c", "exec node \"$0\" 2>&1", ServerFixturePath("demo-app")},
                      environment);
}

TEST(DemoAppTest, ShowsItsConfigurationButNeverTheKey) {
    NodeServer app(ServerFixturePath("demo-app"), {},
                   {{"APP_PORT", "0"},
                    {"NODE_ENV", "production"},
                    {"WORK_DIR", "/opt/nerio/sites"},
                    {"LOG_DIR", "<logs & more>"},
                    {"AUTH_KEY", PrivateKey},
                    {"AUTH_CERT", std::nullopt}});
    const Fetched page = Fetch(LocalURL(app.Port("app"), "/"));
    const Fetched json = Fetch(LocalURL(app.Port("app"), "/env"));

    ASSERT_EQ(page.result, CURLE_OK) << page.error;
    EXPECT_THAT(page.body, HasSubstr("<tr><th>NODE_ENV</th><td>production</td></tr>"));
    EXPECT_THAT(page.body, HasSubstr("<tr><th>WORK_DIR</th><td>/opt/nerio/sites</td></tr>"));
    EXPECT_THAT(page.body,
                HasSubstr("<tr><th>LOG_DIR</th><td>&#60;logs &#38; more&#62;</td></tr>"));
    EXPECT_THAT(page.body, HasSubstr("<tr><th>AUTH_KEY</th><td>given</td></tr>"));
    EXPECT_THAT(page.body, HasSubstr("<tr><th>AUTH_CERT</th><td>not given</td></tr>"));
    EXPECT_THAT(page.body, HasSubstr("Version 1.0.0, process "));
    EXPECT_THAT(json.body, HasSubstr(R"("version":"1.0.0")"));
    EXPECT_THAT(json.body, HasSubstr(R"("WORK_DIR":"/opt/nerio/sites")"));
    EXPECT_THAT(json.body, HasSubstr(R"("present":{"AUTH_KEY":true,"AUTH_CERT":false)"));
    for (const Fetched* answer : {&page, &json})
        EXPECT_THAT(answer->body, Not(HasSubstr("secret")));
}

TEST(DemoAppTest, ExitRouteEndsTheAppWithTheAskedCode) {
    // As the service runs it: `node .` in the application's folder.
    NodeServer app(".", {}, {{"APP_PORT", "0"}}, ServerFixturePath("demo-app"));
    const Fetched answer = Fetch(LocalURL(app.Port("app"), "/exit?code=7"));

    EXPECT_EQ(answer.body, "exiting with code 7\n");
    EXPECT_EQ(app.Wait(), 7);
}

TEST(DemoAppTest, ExitAtStartWritesOneLineToEachStream) {
    const auto run = RunApp({{"DEMO_EXIT_CODE", "3"}});

    EXPECT_EQ(run.exitCode, 3);
    EXPECT_THAT(run.output, testing::MatchesRegex("demo-app: pid [0-9]+ starting in .*\n"
                                                  "demo-app: exiting at start with code 3\n"));
}

TEST(DemoAppTest, FloodWritesTheAskedVolumeBeforeItGoesOn) {
    const auto run = RunApp({{"DEMO_FLOOD_BYTES", "3000001"}, {"DEMO_EXIT_CODE", "0"}});

    EXPECT_EQ(run.exitCode, 0);
    const std::size_t start = run.output.find('\n') + 1;
    const std::string exitLine = "demo-app: exiting at start with code 0\n";
    ASSERT_EQ(run.output.size(), start + 3000001 + exitLine.size());
    EXPECT_TRUE(run.output.substr(start).starts_with("demo-app output flood: "));
    EXPECT_TRUE(run.output.ends_with(exitLine));
}

TEST(DemoAppTest, RefusesAPortThatIsNoNumber) {
    EXPECT_EQ(RunApp({{"APP_PORT", "eighty"}}).exitCode, 1);
}

} // namespace
