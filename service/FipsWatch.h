// The crypto mode the service runs in, recorded for the agent, and the watch that restarts the
// service when the masthead's FIPS requirement changes while it runs.
#pragma once

// "Nerio"/"Cryptography"/"FipsMode": "1" or "0". ConfigurationStringWriteError.
void SetFipsModeSetting(bool fips);
