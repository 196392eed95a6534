#include "service/ChildEnvironment.h"

#include "platform/WindowsSettingStore.h"
#include "support/TemporaryDirectory.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kSomeDate = 1'765'000'000 * kSecond;

void PutClientSetting(const std::string& name, const std::string& value) {
    bool refused = false;
    ASSERT_TRUE(GetClientSettingStore().SetValue("Client", name, value, kSomeDate, refused))
        << name;
}

TEST(ChildEnvironment, ListsNamesInByteOrderWhateverTheOrderOfAssignment) {
    ChildEnvironment environment;
    for (const char* name :
         {"DEBUG", "\xC3\x84X", "a", "APP_PORT", "AUTH_SERIAL", "APP_CA", "A", "Z", "AB", "APP"})
        environment.Set(name, std::string("v-") + name);
    EXPECT_EQ(environment.ToList(),
              (Entries{"A=v-A", "AB=v-AB", "APP=v-APP", "APP_CA=v-APP_CA", "APP_PORT=v-APP_PORT",
                       "AUTH_SERIAL=v-AUTH_SERIAL", "DEBUG=v-DEBUG", "Z=v-Z", "a=v-a",
                       "\xC3\x84X=v-\xC3\x84X"}));
}

TEST(ChildEnvironment, AssigningReplacesAndAnEmptyValueChangesNothing) {
    ChildEnvironment environment;
    environment.Set("PORT", "1");
    environment.Set("PORT", "2");
    environment.SetEnvIfNotEmpty("PORT", "");
    environment.SetEnvIfNotEmpty("ABSENT", "");
    environment.Set("EMPTY", "");
    environment.SetEnvIfNotEmpty("TEXT", "a=b c");
    EXPECT_EQ(environment.ToList(), (Entries{"EMPTY=", "PORT=2", "TEXT=a=b c"}));
    ASSERT_NE(environment.Find("PORT"), nullptr);
    EXPECT_EQ(*environment.Find("PORT"), "2");
    EXPECT_EQ(environment.Find("ABSENT"), nullptr);
}

TEST(ChildEnvironment, ClientSettingsNamedWithThePrefixReplaceAndAdd) {
    testing_support::TemporarySystemRoot root;
    PutClientSetting("_NerioAppEnv_WEB_PORT", "8443");
    PutClientSetting("_NerioAppEnv_FOO", "bar");
    PutClientSetting("_NerioAppEnv_KEEP", ""); // an empty value leaves the earlier one
    PutClientSetting("_NerioAppEnv_GONE", "was here");
    bool refused = false;
    ASSERT_TRUE(
        GetClientSettingStore().DeleteValue("Client", "_NerioAppEnv_GONE", kSomeDate, refused));
    PutClientSetting("_Nerio_HTTPS_Port", "9443"); // another application's setting
    PutClientSetting("_NerioAppEnvX", "no separator");
    PutClientSetting("_NerioAppEnv_", "no name");
    PutClientSetting("_NerioAppEnv_A=B", "not a name");
    PutClientSetting("_nerioappenv_CASE", "the prefix is matched byte for byte");

    ChildEnvironment environment;
    environment.Set("WEB_PORT", "443");
    environment.Set("KEEP", "kept");
    AddClientAppEnvSettings(environment);
    EXPECT_EQ(environment.ToList(), (Entries{"FOO=bar", "KEEP=kept", "WEB_PORT=8443"}));
}

// Another program adds and removes other client settings, under names longer and shorter than
// the others and sorting before and after them, while the environment is built again and again:
// every environment holds every setting nobody touched.
TEST(ChildEnvironment, ClientSettingsStayWhileOthersComeAndGo) {
    testing_support::TemporarySystemRoot root;
    const std::vector<std::string> untouched = {"APP_NAME", "MODE", "PLATFORM_HOST", "ZONE"};
    for (const auto& name : untouched)
        PutClientSetting(ClientAppEnvPrefix + name, "v-" + name);

    std::atomic<bool> stop = false;
    std::atomic<int> changes = 0;
    std::thread churn([&] {
        auto& store = GetClientSettingStore();
        auto name = [](int round) {
            return ClientAppEnvPrefix + std::string(1 + round % 37, "AMPZ"[round % 4]);
        };
        for (int round = 0; !stop; ++round) {
            EXPECT_TRUE(store.SetValueOnly("Client", name(round), "churn"));
            if (round >= 3) {
                EXPECT_TRUE(store.DeleteSetting("Client", name(round - 3)));
            }
            ++changes;
        }
    });
    // Long enough for the changes to fall between the steps of many walks, whatever the load.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int builds = 0;
    int incomplete = 0;
    while ((builds < 200 || changes < 400) && std::chrono::steady_clock::now() < deadline) {
        ChildEnvironment environment;
        AddClientAppEnvSettings(environment);
        ++builds;
        for (const auto& name : untouched) {
            const std::string* value = environment.Find(name);
            if (!value || *value != "v-" + name) {
                ++incomplete;
                break;
            }
        }
    }
    stop = true;
    churn.join();
    EXPECT_GE(changes, 400) << "too few changes to judge";
    EXPECT_EQ(incomplete, 0) << "of " << builds << " environments, with " << changes
                             << " changes made meanwhile";
}

TEST(ChildEnvironment, TheETLFolderIsETL_DIROrBelowTheRoot) {
    ChildEnvironment environment;
    EXPECT_EQ(GetEtlDirectory(environment, FileLocation("/srv/nerio")).Text().View(),
              "/srv/nerio\\ETL");
    environment.Set("ETL_DIR", "/data/etl");
    EXPECT_EQ(GetEtlDirectory(environment, FileLocation("/srv/nerio")).Text().View(), "/data/etl");
}

} // namespace
