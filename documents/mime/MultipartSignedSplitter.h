// Splits a multipart/signed message into its content part and its signature parts for a
// MultipartSignedReceiver, without verifying anything: the unverified reading. A message that is
// not multipart/signed throws NotASignedMessage at its Body.
// Holds MultipartSignedSplitter, MultipartSignedMaker and MultipartSignedSignatureIgnorer.
#pragma once

#include "documents/mime/ContentTypeReceiver.h"
#include "documents/mime/MessageReceiver.h"
#include "documents/mime/MultipartMaker.h"
#include "documents/mime/MultipartReceiver.h"
#include "documents/mime/MultipartSignedReceiver.h"
#include "documents/mime/StructuredFieldMaker.h"

#include <set>

// The parts of a multipart/signed body to a MultipartSignedReceiver: the first as the content,
// the later ones as signatures.
class MultipartSignedMaker : public MultipartReceiver {
public:
    void SetTarget(MultipartSignedReceiver& target, std::set<int> micalg) {
        target_ = &target;
        micalg_ = std::move(micalg);
    }

    void Start() override;
    LineReceiver& Part(std::uint64_t offset) override;
    void EndPart(std::uint64_t offset) override;
    void End(std::uint64_t offset) override;

private:
    MultipartSignedReceiver* target_ = nullptr;
    std::set<int> micalg_;
    bool firstPart_ = true;
};

class MultipartSignedSplitter : public MessageReceiver {
public:
    MultipartSignedSplitter() noexcept = default;
    // The stages point at each other.
    MultipartSignedSplitter(const MultipartSignedSplitter&) = delete;
    MultipartSignedSplitter& operator=(const MultipartSignedSplitter&) = delete;

    void SetTarget(MultipartSignedReceiver& target) noexcept { target_ = &target; }

    void Start(std::uint64_t offset) override;
    DataReceiver& Header(std::uint64_t offset, TextRange name) override;
    LineReceiver& Body(std::uint64_t offset) override;

private:
    MultipartSignedReceiver* target_ = nullptr;
    ContentTypeReceiver contentType_;
    StructuredFieldMaker fields_{contentType_};
    MultipartSignedMaker signedParts_;
    MultipartMaker parts_;
};

// Takes the content of a multipart/signed message and drops its signatures.
class MultipartSignedSignatureIgnorer : public MultipartSignedReceiver {
public:
    void SetTarget(LineReceiver& target) noexcept { target_ = &target; }
    LineReceiver& ContentPart(std::set<int>) override { return *target_; }

private:
    LineReceiver* target_ = &IgnoreLineReceiver::Instance();
};
