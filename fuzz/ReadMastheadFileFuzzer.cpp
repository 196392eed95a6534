// Masthead files of any bytes, read twice: verified, as ReadMastheadFile reads them (the
// build's embedded trusted roots, action-site signers), and unverified, as the FIPS flag is read,
// with the parts located. A reading must end in a masthead or in one of the reader's own
// failures; a refused masthead keeps no operator or text; the texts taken while reading are the
// input's bytes at the locations found; no step may leave the crypto library's error queue
// filled.
#include "crypto/CryptoSetup.h"
#include "crypto/pkcs7/SignatureErrors.h"
#include "documents/masthead/GuardReceiverBase.h"
#include "documents/masthead/MastheadErrors.h"
#include "documents/masthead/MastheadHeaderSetMaker.h"
#include "documents/masthead/MastheadMaker.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/masthead/ReadMastheadFile.h"
#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/MultipartSignedSplitter.h"
#include "documents/mime/SendAsMessage.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/DataStreamErrors.h"

#include <cstdint>
#include <cstdlib>
#include <openssl/err.h>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// The text taken for a part is the input's bytes where the part was located.
void RequireTextAt(std::string_view input, std::uint64_t location, const std::string& text) {
    const std::uint32_t start = MastheadPartLocations::Start(location);
    const std::uint32_t end = MastheadPartLocations::End(location);
    if (location == 0) {
        Require(text.empty());
        return;
    }
    Require(start <= end && end <= input.size());
    Require(input.substr(start, end - start) == text);
}

void ReadVerified(std::string_view input) {
    SignedMasthead masthead;
    ConstDataReader reader(input);
    try {
        ReadMasthead(masthead, reader, MastheadSignerKind::ActionSites);
        RequireTextAt(input, masthead.partLocations.mainText, masthead.text);
        return;
    } catch (const NoAuthorizedSignature&) {
    } catch (const NotAMasthead&) {
    } catch (const InvalidMIMEData&) {
    } catch (const DataOverflow&) { // a micalg name over 20 bytes
    }
    Require(masthead.operators.empty() && masthead.text.empty());
}

void ReadUnverified(std::string_view input) {
    MastheadHeaderSet headers;
    GuardReceiverBase guard;
    MastheadHeaderSetMaker headerMaker(guard);
    headerMaker.Bind(headers, MastheadHeaderSetMaker::SupportedMastheadVersion);
    MastheadPartLocations locations;
    std::string operatorList;
    std::string mainText;
    MastheadPartLocator locator;
    locator.Bind(locations, {&operatorList, &mainText});
    MessageMaker parts(locator);
    MastheadMaker masthead;
    masthead.SetReceivers(headerMaker, parts);
    MessageMaker content(masthead);
    MultipartSignedSignatureIgnorer signatureIgnorer;
    signatureIgnorer.SetTarget(content);
    MultipartSignedSplitter signedMessage;
    signedMessage.SetTarget(signatureIgnorer);
    ConstDataReader reader(input);
    try {
        SendAsMessage(reader, signedMessage);
    } catch (const NoVerifiedSignature&) { // NotASignedMessage
        return;
    } catch (const NotAMasthead&) {
        return;
    } catch (const InvalidMIMEData&) {
        return;
    } catch (const DataOverflow&) {
        return;
    }
    RequireTextAt(input, locations.mainText, mainText);
    RequireTextAt(input, locations.operatorList, operatorList);
    for (std::uint64_t location : {locations.image, locations.encryptionCertificate}) {
        Require(MastheadPartLocations::Start(location) <= MastheadPartLocations::End(location));
        Require(MastheadPartLocations::End(location) <= input.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (InitializeCrypto(false), true);
    static_cast<void>(ready);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadUnverified(input);
    ReadVerified(input);
    Require(ERR_peek_error() == 0);
    return 0;
}
