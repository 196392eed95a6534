#include "service/verbs/GetCommonNameFromCertCommand.h"

#include "foundation/FileTestSupport.h"
#include "service/NerioServiceCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Certificate.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support::pki;

std::string SelfSignedPem(std::string_view subject) {
    return SelfSignCertificate(LeafSpec(ParseName(subject)), Key::Pooled(KeyType::P256)).Pem();
}

TEST(GetCommonNameFromCertCommand, PrintsTheFirstCommonNameAsStored) {
    testing_support::TemporarySystemRoot root;
    testing_support::TemporaryDirectory dir;
    const struct Case {
        const char* file;
        std::string pem;
        std::string output;
    } cases[] = {
        {"plain.pem", SelfSignedPem("/O=Tavrin/CN=nerio.example"), "nerio.example\n"},
        {"first.pem", SelfSignedPem("/CN=first/O=Tavrin/CN=second"), "first\n"},
        {"none.pem", SelfSignedPem("/O=Tavrin/OU=Nerio"), "\n"},
        {"utf8.pem", SelfSignedPem("/CN=M\xC3\xBCller"), "M\xC3\xBCller\n"},
        // A BMPString is printed as its bytes, UTF-16 as it is stored.
        {"bmp.pem", SelfSignedPem(std::string_view("/CN:bmp=\\\0A\\\0b", 14)),
         std::string("\0A\0b\n", 5)},
        // The first certificate of a file that holds two; a name that needs quoting.
        {"two \"quoted\" certs.pem", SelfSignedPem("/CN=one") + SelfSignedPem("/CN=two"), "one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        file_test::WriteFile(dir / c.file, c.pem);
        const testing_support::ProgramRun run =
            RunNerioServiceCommand({"--getCommonNameFromCert", dir / c.file});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, "");
    }
}

TEST(GetCommonNameFromCertCommand, AFileWithoutACertificateIsAnErrorLine) {
    testing_support::TemporarySystemRoot root;
    testing_support::TemporaryDirectory dir;
    file_test::WriteFile(dir / "text.pem", "not a certificate\n");
    file_test::WriteFile(dir / "key.pem", Key::Pooled(KeyType::P256).PrivatePem());
    for (const std::string& path :
         {dir / "absent.pem", dir / "text.pem", dir / "key.pem", dir.Path()}) {
        SCOPED_TRACE(path);
        const testing_support::ProgramRun run =
            RunNerioServiceCommand({"--getCommonNameFromCert", path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    }
}

// What is no file (a pipe without a writer, a folder, a device, the kernel's interfaces, of which
// /proc/kmsg would wait for ever and take the kernel's messages from the system's logger) is
// refused at once, never read or waited on: the verb's error line and exit code. /proc/kmsg
// itself is never named here: a regression would read it.
TEST(GetCommonNameFromCertCommand, WhatIsNoFileFailsAtOnce) {
    testing_support::TemporarySystemRoot root;
    testing_support::TemporaryDirectory dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.pem").c_str(), 0644), 0);
    for (const std::string& path : {dir / "pipe.pem", dir.Path(), std::string("/dev/zero"),
                                    std::string("/proc/self/status")}) {
        SCOPED_TRACE(path);
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        const auto start = std::chrono::steady_clock::now();
        const testing_support::ProgramRun run =
            RunNerioServiceCommand({"--getCommonNameFromCert", path});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "File error \"class FilePermissionError\" on \"" + path +
                                  "\" : \"Windows Error 0x5: Access is denied.\"\n");
    }
}

} // namespace
