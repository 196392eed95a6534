#include "crypto/x509/AutoX509Stack.h"

#include "crypto/TestPKI.h"
#include "crypto/x509/AutoX509.h"

#include <gtest/gtest.h>

namespace {

void FreeLibraryStack(STACK_OF(X509) * stack) {
    sk_X509_free(stack);
}

// A stack of the library's own, which holds no references.
using LibraryStack = OpenSSLHolder<STACK_OF(X509), FreeLibraryStack>;

class AutoX509StackTest : public testing::Test {
protected:
    void SetUp() override {
        UseNormalCrypto();
        source.reset(sk_X509_new_null());
        sk_X509_push(source.get(), leaf.get());
        sk_X509_push(source.get(), nullptr);
        sk_X509_push(source.get(), root.get());
    }

    AutoX509 leaf = CreateX509(ReadTestPKIFile("leaf.der"));
    AutoX509 root = CreateX509(ReadTestPKIFile("root.der"));
    LibraryStack source;
};

TEST_F(AutoX509StackTest, AppendSkipsNullEntriesAndLeavesTheSourceAlone) {
    AutoX509Stack stack(source.get());
    ASSERT_EQ(stack.Count(), 2);
    EXPECT_EQ(sk_X509_value(stack.Get(), 0), leaf.get());
    EXPECT_EQ(sk_X509_value(stack.Get(), 1), root.get());
    EXPECT_EQ(sk_X509_num(source.get()), 3);
}

TEST_F(AutoX509StackTest, EachEntryHoldsAReferenceOfItsOwn) {
    {
        AutoX509Stack stack(source.get(), source.get());
        ASSERT_EQ(stack.Count(), 4);
        EXPECT_EQ(sk_X509_value(stack.Get(), 2), leaf.get());
        // The stack outlives the holders: its references keep the certificates alive.
        AutoX509Stack moved(std::move(stack));
        leaf.reset();
        root.reset();
        EXPECT_EQ(stack.Count(), 0);
        EXPECT_STREQ(GetSubjectCommonName(sk_X509_value(moved.Get(), 2)).begin, "leaf.nerio.test");
    } // and releases them all: the sanitizers see any leak or double free
}

TEST_F(AutoX509StackTest, NullAndEmptyStacksAddNothing) {
    AutoX509Stack stack(nullptr, nullptr);
    EXPECT_EQ(stack.Count(), 0);
    const LibraryStack empty(sk_X509_new_null());
    stack.Append(empty.get());
    EXPECT_EQ(stack.Count(), 0);
    stack.Append(source.get());
    EXPECT_EQ(stack.Count(), 2);
}

} // namespace
