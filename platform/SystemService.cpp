#include "platform/SystemService.h"

#include "foundation/core/Transcoding.h"

#include <utility>

namespace {

void Nothing() {}

} // namespace

SystemService::SystemService(std::string serviceName, std::string displayName,
                             MyNTService::Callback run, MyNTService::Callback stop,
                             std::chrono::milliseconds statusPollInterval)
    : serviceName_(std::move(serviceName)), displayName_(std::move(displayName)), run_(run),
      stop_(stop), statusPollInterval_(statusPollInterval) {}

int SystemService::Run(int argc, const char16_t* const* argv) {
    const AutoUString<UTF16> name = U16CStringFromU8(serviceName_);
    const AutoUString<UTF16> displayName = U16CStringFromU8(displayName_);
    MyNTService service(name.Begin(), displayName.Begin(), run_, stop_);
    service.SetStatusPollInterval(statusPollInterval_);
    return service.ProcessCommandLine(argc, argv) ? 1 : 0;
}

bool RestartSystemService(const char16_t* serviceName) {
    MyNTService service(serviceName, serviceName, &Nothing, &Nothing);
    return service.StopInstalledService() && service.StartInstalledService();
}
