#include "service/FipsWatch.h"

#include "crypto/CryptoSetup.h"
#include "crypto/digests/DigestPolicy.h"
#include "crypto/tls/TLSCipherList.h"
#include "documents/masthead/ClientMastheadPath.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/masthead/ReadMastheadFile.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "platform/ConfigurationString.h"
#include "service/CriticalLog.h"
#include "service/ServiceRestart.h"

namespace {

void LogDebug(TextRange text) {
    if (IsLogCategoryEnabled("debug"))
        LogStatement("debug") << text;
}

} // namespace

void SetFipsModeSetting(bool fips) {
    ConfigurationString(2, "Nerio", "Cryptography", "FipsMode", "").Write(fips ? "1" : "0");
}

void CheckMastheadFipsMode() noexcept {
    try {
        LogDebug("[Nerio] Checking masthead for FIPS mode.");
        SignedMasthead masthead;
        ReadMastheadFile(masthead, GetClientMastheadPath(), MastheadSignerKind::ActionSites);
        const bool fips = masthead.RequiresFipsCryptography();
        if (fips != IsFipsModeEnabled()) {
            LogCritical("[Nerio] FIPS mode has changed, restart required.");
            SetFipsModeSetting(fips);
            RequestServiceRestart();
        }
        GetDigestPolicy().Set(masthead.DownloadHashAlgorithms(),
                              masthead.SignatureHashAlgorithms());
        SetTLSCipherList(masthead.TLSCiphers());
    } catch (...) {
        try {
            LogDebug("[Nerio] Encountered an error checking for FIPS.");
        } catch (...) {
            // Nothing may leave the periodic task.
        }
    }
}
