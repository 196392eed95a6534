#include "documents/masthead/ReadMastheadFile.h"

#include "documents/masthead/GuardReceiverBase.h"
#include "documents/masthead/MastheadHeaderSetMaker.h"
#include "documents/masthead/MastheadMaker.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/mime/MessageMaker.h"
#include "documents/mime/SendAsMessage.h"
#include "documents/mime/SignedMessageMaker.h"
#include "foundation/files/FileReader.h"
#include "foundation/files/FileReadingPath.h"

void ReadMastheadFile(SignedMasthead& masthead, const FileLocation& location,
                      std::int32_t acceptedKinds) {
    WindowsPlatform::FileReadingPath file(location);
    FileReader reader(file, 0);
    ReadMasthead(masthead, reader, acceptedKinds);
}

void ReadMasthead(SignedMasthead& masthead, DataReader& reader, std::int32_t acceptedKinds) {
    MastheadSignaturePolicy policy;
    policy.SetUp(masthead.headers, acceptedKinds);
    GuardReceiverBase guard;
    MastheadHeaderSetMaker headers(guard);
    headers.Bind(masthead.headers, MastheadHeaderSetMaker::SupportedMastheadVersion);
    std::string operatorList;
    std::string text;
    MastheadPartLocator locator;
    locator.Bind(masthead.partLocations, {&operatorList, &text});

    MessageMaker parts(locator);
    MastheadMaker mastheadMaker;
    mastheadMaker.SetReceivers(headers, parts);
    MessageMaker content(mastheadMaker);
    SignedMessageMaker signedMessage;
    signedMessage.SetTargets(content, masthead.verifier);
    SendAsMessage(reader, signedMessage);

    masthead.verifier.Authorize(policy);
    masthead.verifier.CheckAuthorized();
    // Malformed lists are no error: bad records are skipped, a bad first line leaves none.
    ParseOperatorList(masthead.operators, operatorList, true);
    masthead.text = std::move(text);
}
