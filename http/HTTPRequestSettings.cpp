#include "http/HTTPRequestSettings.h"

#include "platform/ConfigurationNumber.h"

namespace {

constexpr std::uint32_t DefaultConnectTimeoutSeconds = 10;

} // namespace

Interruptor& Interruptor::None() noexcept {
    static Interruptor none;
    return none;
}

ProgressReceiver& ProgressReceiver::None() noexcept {
    static ProgressReceiver none;
    return none;
}

HTTPRequestSettings::HTTPRequestSettings()
    : connectTimeout(
          static_cast<Duration>(ConfigurationNumber(2, "HTTPRequestSender", "Connect",
                                                    "TimeoutSeconds", DefaultConnectTimeoutSeconds)
                                    .Value()) *
          MicrosecondsPerSecond) {}
