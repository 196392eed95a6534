#include "service/FipsWatch.h"

#include "platform/ConfigurationString.h"

void SetFipsModeSetting(bool fips) {
    ConfigurationString(2, "Nerio", "Cryptography", "FipsMode", "").Write(fips ? "1" : "0");
}
