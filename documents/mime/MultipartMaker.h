// Turns the delimiter events of a multipart body into parts for a MultipartReceiver: the
// preamble and the epilogue are dropped, each part's lines go to the receiver the target gives
// for it. A part that no delimiter closes ends at the end of the data.
#pragma once

#include "documents/mime/MultipartBoundaryMaker.h"
#include "documents/mime/MultipartBoundaryReceiver.h"
#include "documents/mime/MultipartReceiver.h"

class MultipartMaker : public MultipartBoundaryReceiver {
public:
    MultipartMaker() noexcept = default;
    // The boundary maker points back at its maker.
    MultipartMaker(const MultipartMaker&) = delete;
    MultipartMaker& operator=(const MultipartMaker&) = delete;

    // Aims the maker at the target and its boundary maker at the boundary and this maker;
    // returns the boundary maker, the receiver to feed the body's lines to. InvalidMIMEData for a
    // boundary no delimiter can be made of.
    LineReceiver& SetUp(TextRange boundary, MultipartReceiver& target);

    void Start(std::uint64_t offset) override;
    void Text(TextRange piece) override;
    void EndOfLine(StreamOffsets lineEnd, TextRange bytes) override;
    void Boundary(StreamOffsets range) override;
    void CloseBoundary(StreamOffsets range) override;
    void End(std::uint64_t offset) override;

private:
    // Ends the current part, or the preamble, where the delimiter begins.
    void EndCurrent(std::uint64_t offset);

    MultipartReceiver* target_ = nullptr;
    MultipartBoundaryMaker boundaries_;
    LineReceiver* current_ = &IgnoreLineReceiver::Instance();
    bool partOpen_ = false;
};
