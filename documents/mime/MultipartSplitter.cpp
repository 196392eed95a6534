#include "documents/mime/MultipartSplitter.h"

void MultipartSplitter::SetUp(TextRange boundary, LineReceiver& target) {
    lines_ = &maker_.SetUp(boundary, parts_);
    parts_.target = &target;
}
