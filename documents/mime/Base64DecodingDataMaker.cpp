#include "documents/mime/Base64DecodingDataMaker.h"

void Base64DecodingDataMaker::Start(std::uint64_t) {
    decoder_ = Base64Decoder();
    target_->Start();
}

void Base64DecodingDataMaker::LineText(TextRange text) {
    ConstByteWindow input = InputWindow(text);
    char decoded[384];
    while (input.position < input.end) {
        ByteWindow output(decoded, decoded + sizeof decoded);
        decoder_.Filter(input, output);
        if (output.position != output.origin)
            target_->Receive(output.Done());
    }
}

void Base64DecodingDataMaker::End(std::uint64_t) {
    target_->End();
}
