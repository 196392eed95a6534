#include "crypto/digests/OpenSSLHashReceiver.h"

#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "crypto/digests/DigestRegistry.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/digests/HashFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct KnownAnswer {
    int nid;
    const char* message;
    const char* hex;
};

// FIPS 180 and RFC 1321 test vectors.
const KnownAnswer knownAnswers[] = {
    {MD5NID, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {MD5NID, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {SHA1NID, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {SHA1NID, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {SHA224NID, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {SHA224NID, "", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {SHA256NID, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {SHA256NID, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {SHA384NID, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c8"
     "25a7"},
    {SHA384NID, "",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898"
     "b95b"},
    {SHA512NID, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {SHA512NID, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877e"
     "ec2f63b931bd47417a81a538327af927da3e"},
};

class OpenSSLHashReceiverTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
};

TEST_F(OpenSSLHashReceiverTest, KnownAnswersOfEveryAlgorithm) {
    for (const KnownAnswer& answer : knownAnswers) {
        const OpenSSLHashValue value = HashRange(answer.message, GetDigestByNID(answer.nid));
        EXPECT_EQ(value.ToHex(), answer.hex) << answer.nid << " " << answer.message;
        EXPECT_EQ(value.Algorithm(), answer.nid);
    }
}

TEST_F(OpenSSLHashReceiverTest, AnySplitOfTheStreamGivesTheSameDigest) {
    const std::string expected = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::vector<std::vector<std::string>> splits = {
        {"abc"}, {"a", "bc"}, {"ab", "c"}, {"a", "b", "c"}, {"", "a", "", "bc", ""}};
    OpenSSLHashReceiver receiver(GetSHA256Digest());
    for (const std::vector<std::string>& pieces : splits) {
        receiver.Start(); // a new stream on the same receiver
        for (const std::string& piece : pieces)
            receiver.Receive(piece);
        receiver.End();
        const OpenSSLHashValue first = receiver.Value();
        EXPECT_EQ(first.ToHex(), expected);
        EXPECT_TRUE(receiver.Value() == first) << "asked twice";
    }
}

TEST_F(OpenSSLHashReceiverTest, AlgorithmOutsideTheSixFailsAtStart) {
    EXPECT_EQ(GetDigestByNID(6), nullptr);
    OpenSSLHashReceiver receiver(GetSHA256Digest());
    receiver.SetAlgorithm(6);
    EXPECT_THROW(receiver.Start(), NewDigestBIOFailed);

    receiver.SetAlgorithm(SHA1NID);
    DataReceiver::ReceiveAll(receiver, "abc");
    EXPECT_EQ(receiver.Value().ToHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_F(OpenSSLHashReceiverTest, BeforeAnyStreamTheValueIsEmpty) {
    OpenSSLHashReceiver receiver(GetDigestByNID(SHA1NID));
    const OpenSSLHashValue value = receiver.Value();
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.Algorithm(), SHA1NID);
}

} // namespace
