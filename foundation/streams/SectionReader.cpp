#include "foundation/streams/SectionReader.h"

void SectionReader::Rewind() {
    inner_->Rewind();
    remaining_ = length_;
}

void SectionReader::ReadSome(ByteWindow& window) {
    ByteWindow narrowed(window.position, window.end);
    if (narrowed.Room() > remaining_)
        narrowed.end = narrowed.position + remaining_;
    inner_->ReadSome(narrowed);
    std::size_t count = static_cast<std::size_t>(narrowed.position - narrowed.origin);
    remaining_ -= count;
    window.position += count;
}
