#include "platform/TextObfuscator.h"

#include "foundation/core/WindowsError.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace textobfuscator;

std::string Text(TextRange text) {
    return std::string(text.View());
}

// The Win32 code of the Windows::Error that `action` throws, or nothing.
template <typename Action>
std::optional<std::uint32_t> WindowsErrorOf(Action action) {
    try {
        action();
    } catch (const Windows::Error& error) {
        return error.Code();
    }
    return std::nullopt;
}

class TextObfuscator : public ::testing::Test {
protected:
    testing_support::TemporarySystemRoot root_;
};

TEST_F(TextObfuscator, RoundTripsAndLeavesObfuscatedValuesAlone) {
    for (const char* plain : {"", "secret", "Grüße \"quoted\"", "pa{obf}ss", "x{obf}"}) {
        std::string obfuscated = Text(ObfuscateIfNeeded(plain));
        EXPECT_TRUE(obfuscated.starts_with("{obf}")) << plain;
        EXPECT_EQ(obfuscated.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 5),
                  std::string::npos)
            << "only Base64 after the marker";
        if (*plain) {
            EXPECT_EQ(obfuscated.find(plain, 5), std::string::npos) << plain;
        }
        EXPECT_EQ(Text(UnobfuscateIfObfuscated(obfuscated)), plain);
        EXPECT_EQ(Text(ObfuscateIfNeeded(obfuscated)), obfuscated);
    }
    std::string first = Text(ObfuscateIfNeeded("same"));
    std::string second = Text(ObfuscateIfNeeded("same"));
    EXPECT_NE(first, second);
    EXPECT_EQ(Text(UnobfuscateIfObfuscated(second)), "same");
    EXPECT_EQ(Text(UnobfuscateIfObfuscated("plain text")), "plain text");
    // A plain value that merely contains the marker is not mistaken for an obfuscated one.
    EXPECT_EQ(Text(UnobfuscateIfObfuscated("my{obf}password")), "my{obf}password");
    EXPECT_FALSE(HasObfuscationMarker("my{obf}password"));
    EXPECT_TRUE(HasObfuscationMarker("{obf}"));
    EXPECT_FALSE(HasObfuscationMarker(""));
}

TEST_F(TextObfuscator, DamagedAndForeignValuesFail) {
    EXPECT_EQ(WindowsErrorOf([] { UnobfuscateIfObfuscated("{obf}"); }), win32::ERROR_INVALID_DATA);
    std::string value = Text(ObfuscateIfNeeded("secret"));
    std::string tampered = value;
    std::size_t inTag = tampered.size() - 6; // the key id comes first, the tag last
    tampered[inTag] = tampered[inTag] == 'A' ? 'B' : 'A';
    EXPECT_EQ(WindowsErrorOf([&] { UnobfuscateIfObfuscated(tampered); }),
              win32::ERROR_INVALID_DATA);

    testing_support::TemporarySystemRoot otherMachine;
    EXPECT_EQ(WindowsErrorOf([&] { UnobfuscateIfObfuscated(value); }), win32::NTE_BAD_KEY_STATE);
    try {
        UnobfuscateIfObfuscated(value);
    } catch (const Windows::Error& error) {
        EXPECT_NE(std::string(error.what()).find("Key not valid for use in specified state."),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(TextObfuscator, FailedReleaseIsSwallowedAndProtectFailureThrows) {
    win32::FailNextCall("LocalFree", win32::ERROR_INVALID_HANDLE);
    EXPECT_EQ(Text(UnobfuscateIfObfuscated(ObfuscateIfNeeded("kept"))), "kept");
    win32::FailNextCall("CryptProtectData", win32::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(WindowsErrorOf([] { ObfuscateIfNeeded("x"); }), win32::ERROR_NOT_ENOUGH_MEMORY);
    win32::ClearInjectedFailures();
}

TEST(ObfuscatedSettingNames, ExactNamesOnly) {
    struct Case {
        const char* name;
        bool listed;
    } cases[] = {
        {"EmailServerPassword", true},
        {"_ZELServer_Database_Password", true},
        {"_Vadadavidu Zidudi_ClientRegister_ProxyPass", true},
        {"_ZELClient_SecureRegistration", true},
        {"emailserverpassword", false},
        {"ZELServer_Database_Password", false},
        {"EmailServerPassword ", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsObfuscatedSettingName(c.name), c.listed) << c.name;
    EXPECT_EQ(ObfuscationFormats().size(), 1u);
    EXPECT_EQ(Text(ObfuscationFormats()[0].marker), "{obf}");
}

} // namespace
