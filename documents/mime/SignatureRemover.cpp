#include "documents/mime/SignatureRemover.h"

#include "documents/mime/IgnoreLineReceiver.h"
#include "foundation/streams/IgnoreDataReceiver.h"

SignatureRemover::SignatureRemover(MessageMaker& target) noexcept {
    SetUp(target, IgnoreDataReceiver::Instance(), IgnoreLineReceiver::Instance());
}
