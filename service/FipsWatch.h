// The crypto mode the service runs in, recorded for the agent, and the watch that restarts the
// service when the masthead's FIPS requirement changes while it runs.
#pragma once

// "Nerio"/"Cryptography"/"FipsMode": "1" or "0". ConfigurationStringWriteError.
void SetFipsModeSetting(bool fips);

// The periodic task of the watch: reads the whole masthead and, when its FIPS requirement is not
// the mode the crypto library runs in, logs it, records the required mode and requests a
// restart (every run that still sees the difference requests again). In every case it hands the
// masthead's digest lists and TLS ciphers on. Never throws: a failure is logged at "debug" and
// leaves everything as it was.
void CheckMastheadFipsMode() noexcept;
