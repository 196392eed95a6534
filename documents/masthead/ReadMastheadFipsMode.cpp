#include "documents/masthead/ReadMastheadFipsMode.h"

#include "documents/masthead/GuardReceiverBase.h"
#include "documents/masthead/MastheadHeaderSetMaker.h"
#include "documents/masthead/MastheadMaker.h"
#include "documents/mime/MessageMaker.h"
#include "documents/mime/MultipartSignedSplitter.h"
#include "documents/mime/SendAsMessage.h"

bool ReadMastheadFipsMode(const FileLocation& location) {
    MastheadHeaderSet headers;
    GuardReceiverBase guard;
    MastheadHeaderSetMaker headerMaker(guard);
    headerMaker.Bind(headers, MastheadHeaderSetMaker::SupportedMastheadVersion);
    MastheadMaker masthead;
    masthead.SetReceivers(headerMaker, IgnoreLineReceiver::Instance());
    MessageMaker content(masthead);
    MultipartSignedSignatureIgnorer signatureIgnorer;
    signatureIgnorer.SetTarget(content);
    MultipartSignedSplitter signedMessage;
    signedMessage.SetTarget(signatureIgnorer);
    SendFileAsMessage(location, signedMessage);
    return headers.requireFipsCryptography != 0;
}
