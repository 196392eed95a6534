#include "win32/DataProtection.h"

#include "support/TemporaryDirectory.h"
#include "support/TracedChild.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/LocalMemory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

using namespace win32;
using Bytes = std::vector<std::uint8_t>;

DATA_BLOB BlobOf(Bytes& bytes) {
    return {static_cast<std::uint32_t>(bytes.size()), bytes.data()};
}

Bytes TakeBlob(DATA_BLOB& blob) {
    Bytes bytes(blob.pbData, blob.pbData + blob.cbData);
    EXPECT_EQ(LocalFree(blob.pbData), nullptr);
    return bytes;
}

std::optional<Bytes> Protect(Bytes data, const char16_t* description = u"",
                             std::optional<Bytes> entropy = std::nullopt) {
    DATA_BLOB in = BlobOf(data);
    DATA_BLOB entropyBlob = entropy ? BlobOf(*entropy) : DATA_BLOB{0, nullptr};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, description, entropy ? &entropyBlob : nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE, &out))
        return std::nullopt;
    return TakeBlob(out);
}

// The data, or the last error of the failed call.
std::variant<Bytes, std::uint32_t> Unprotect(Bytes blob, std::u16string* description = nullptr,
                                             std::optional<Bytes> entropy = std::nullopt) {
    DATA_BLOB in = BlobOf(blob);
    DATA_BLOB entropyBlob = entropy ? BlobOf(*entropy) : DATA_BLOB{0, nullptr};
    DATA_BLOB out{};
    char16_t* text = nullptr;
    SetLastError(0);
    if (!CryptUnprotectData(&in, description ? &text : nullptr, entropy ? &entropyBlob : nullptr,
                            nullptr, nullptr, 0, &out))
        return GetLastError();
    if (description) {
        *description = text;
        LocalFree(text);
    }
    return TakeBlob(out);
}

TEST(DataProtection, RoundTripsDataAndDescription) {
    testing_support::TemporarySystemRoot root;
    for (const Bytes& data : {Bytes{}, Bytes{'s', 'e', 'c', 'r', 'e', 't'}, Bytes(5000, 0)}) {
        auto blob = Protect(data, u"Beschreibung ü");
        ASSERT_TRUE(blob);
        EXPECT_EQ(std::search(blob->begin(), blob->end(), data.begin(), data.end()) == blob->end(),
                  !data.empty());
        std::u16string description;
        auto result = Unprotect(*blob, &description);
        ASSERT_TRUE(std::holds_alternative<Bytes>(result));
        EXPECT_EQ(std::get<Bytes>(result), data);
        EXPECT_EQ(description, u"Beschreibung ü");
    }
    // Each blob has its own nonce.
    EXPECT_NE(Protect({'x'}), Protect({'x'}));
}

TEST(DataProtection, TamperedBlobOrOtherEntropyIsInvalidData) {
    testing_support::TemporarySystemRoot root;
    Bytes entropy{1, 2, 3};
    auto blob = Protect({'p', 'a', 's', 's', 'w', 'o', 'r', 'd'}, u"", entropy);
    ASSERT_TRUE(blob);
    ASSERT_TRUE(std::holds_alternative<Bytes>(Unprotect(*blob, nullptr, entropy)));

    // Magic, version, flags, nonce, cipher text and tag: every part is checked.
    for (std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{5}, std::size_t{25},
                               std::size_t{40}, blob->size() - 1}) {
        Bytes tampered = *blob;
        tampered[offset] ^= 0x01;
        auto result = Unprotect(tampered, nullptr, entropy);
        ASSERT_TRUE(std::holds_alternative<std::uint32_t>(result)) << offset;
        EXPECT_EQ(std::get<std::uint32_t>(result), ERROR_INVALID_DATA) << offset;
    }
    Bytes truncated(blob->begin(), blob->begin() + 20);
    EXPECT_EQ(std::get<std::uint32_t>(Unprotect(truncated)), ERROR_INVALID_DATA);
    EXPECT_EQ(std::get<std::uint32_t>(Unprotect(*blob)), ERROR_INVALID_DATA);
    EXPECT_EQ(std::get<std::uint32_t>(Unprotect(*blob, nullptr, Bytes{1, 2, 4})),
              ERROR_INVALID_DATA);
}

TEST(DataProtection, BlobOfAnotherMachineIsBadKeyState) {
    std::optional<Bytes> blob;
    {
        testing_support::TemporarySystemRoot otherMachine;
        blob = Protect({'x'});
        ASSERT_TRUE(blob);
    }
    testing_support::TemporarySystemRoot root;
    // No key at all yet: still another machine's blob, and unprotecting makes no key.
    EXPECT_EQ(std::get<std::uint32_t>(Unprotect(*blob)), NTE_BAD_KEY_STATE);
    EXPECT_FALSE(std::filesystem::exists(root / "machine.key"));
    ASSERT_TRUE(Protect({'y'}));
    EXPECT_EQ(std::get<std::uint32_t>(Unprotect(*blob)), NTE_BAD_KEY_STATE);
}

TEST(DataProtection, MachineKeyIsMadeOnceAndNeverReplaced) {
    testing_support::TemporarySystemRoot root;
    auto first = Protect({'a'});
    ASSERT_TRUE(first);
    auto keyFile = root / "machine.key";
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto readAll = [&] {
        std::ifstream in(keyFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string key = readAll();
    ASSERT_TRUE(Protect({'b'}));
    EXPECT_EQ(readAll(), key);

    std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << "damaged";
    SetLastError(0);
    EXPECT_FALSE(Protect({'c'}));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
    EXPECT_EQ(readAll(), "damaged");
}

// A temporary key file left behind by a thread that died (its id now ours) neither widens the
// new key's access nor stands in its way, whether a file or a link.
TEST(DataProtection, LeftoverTemporaryKeyFileIsNotReused) {
    namespace fs = std::filesystem;
    for (bool asLink : {false, true}) {
        testing_support::TemporarySystemRoot root;
        auto leftover = root / ("machine.key.tmp-" + std::to_string(::gettid()));
        auto elsewhere = root / "elsewhere";
        std::ofstream(elsewhere) << "someone else's file";
        fs::permissions(elsewhere, fs::perms(0644));
        if (asLink) {
            fs::create_symlink(elsewhere, leftover);
        } else {
            std::ofstream(leftover) << "stale";
            fs::permissions(leftover, fs::perms(0644));
        }
        ASSERT_TRUE(Protect({'a'})) << asLink;
        EXPECT_EQ(fs::status(root / "machine.key").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << asLink;
        EXPECT_EQ(fs::file_size(root / "machine.key"), 52u) << asLink;
        EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all, fs::perms(0644)) << asLink;
        EXPECT_FALSE(fs::exists(fs::symlink_status(leftover))) << asLink;
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Another process may put its key in place just after this one found none: the key that is
// there is used, never refused.
TEST(DataProtection, AKeyPutInPlaceWhileTheFirstUseFindsNoneIsUsed) {
    namespace fs = std::filesystem;
    testing_support::TemporarySystemRoot root;
    {
        testing_support::TemporarySystemRoot other;
        ASSERT_TRUE(Protect({'x'}));
        fs::copy_file(other / "machine.key", root / "prepared.key");
    }
    bool linked = false;
    auto run = testing_support::RunTracedChild(
        [] { return Protect({'a'}) ? 0 : 1; },
        [&](const testing_support::SystemCallExit& call) {
            if (linked || call.number != SYS_openat || call.result != -ENOENT ||
                !call.TextAt(call.arguments[1]).ends_with("/machine.key"))
                return;
            fs::create_hard_link(root / "prepared.key", root / "machine.key");
            linked = true;
        });
    if (!run.permitted)
        GTEST_SKIP() << "system calls cannot be traced here";
    EXPECT_TRUE(linked);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(ReadAll(root / "machine.key"), ReadAll(root / "prepared.key"));
}

// The key protects every stored secret: a key file that others may read, or that another user
// owns (and so could have swapped), is refused rather than used.
TEST(DataProtection, AKeyFileOthersCouldReadOrChangeIsRefused) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        fs::perms mode;
        uid_t owner;
        std::uint32_t code;
    } cases[] = {
        {"readable by the group", fs::perms(0640), 0, ERROR_INVALID_SECURITY_DESCR},
        {"readable by others", fs::perms(0604), 0, ERROR_INVALID_SECURITY_DESCR},
        {"writable by others", fs::perms(0602), 0, ERROR_INVALID_SECURITY_DESCR},
        {"owned by another user", fs::perms(0600), 65534, ERROR_INVALID_OWNER},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the key file another owner needs root";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TemporarySystemRoot root;
        auto blob = Protect({'s', 'e', 'c', 'r', 'e', 't'});
        ASSERT_TRUE(blob);
        fs::permissions(root / "machine.key", c.mode);
        ASSERT_EQ(::chown((root / "machine.key").c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        SetLastError(0);
        EXPECT_FALSE(Protect({'a'}));
        EXPECT_EQ(GetLastError(), c.code);
        auto unprotected = Unprotect(*blob);
        ASSERT_TRUE(std::holds_alternative<std::uint32_t>(unprotected));
        EXPECT_EQ(std::get<std::uint32_t>(unprotected), c.code);
    }
}

TEST(DataProtection, InjectedFailureSetsTheLastError) {
    testing_support::TemporarySystemRoot root;
    FailNextCall("CryptProtectData", ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(0);
    EXPECT_FALSE(Protect({'a'}));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(Protect({'a'}));
}

} // namespace
