#include "service/ServiceAppEnvironment.h"

#include "foundation/core/WindowsError.h"
#include "foundation/encoders/Numerals.h"
#include "platform/ConfigurationNumber.h"
#include "platform/ConfigurationString.h"
#include "platform/EnvironmentVariable.h"
#include "platform/GetDatabaseVersion.h"
#include "service/NerioServiceVersion.h"
#include "service/RootServerRequests.h"
#include "win32/ErrorCodes.h"
#include "win32/NativePath.h"

namespace {

constexpr std::int32_t kClientScope = 2;
constexpr char kApplication[] = "Nerio";

AutoUString<UTF8> Setting(TextRange module, TextRange variable, TextRange defaultValue = {}) {
    return AutoUString<UTF8>(
        ConfigurationString(kClientScope, kApplication, module, variable, defaultValue).Value());
}

std::string ChildPath(const FileLocation& location) {
    return win32::NativePath(location.Text().View());
}

// An unset PATH is an empty one: nothing to pass on, and no reason to keep the application down.
AutoUString<UTF8> ServicePath() {
    try {
        return GetEnvironmentVariableUTF8("PATH");
    } catch (const Windows::Error& error) {
        if (error.Code() != win32::ERROR_ENVVAR_NOT_FOUND)
            throw;
        return AutoUString<UTF8>();
    }
}

FileLocation LogDirectory(const FileLocation& root) {
    const ConfigurationString logPath(kClientScope, kApplication, "Logging", "LogPath", "");
    if (logPath.Value().IsEmpty())
        return ChildFileLocation(root, "logs");
    return FileLocation(logPath.Value()).Parent();
}

void AddTLSFiles(ChildEnvironment& environment, const FileLocation& root) {
    const FileLocation key = ChildFileLocation(root, "ssl.pvk");
    const FileLocation certificate = ChildFileLocation(root, "ssl.crt");
    if (key.Exists() && certificate.Exists()) {
        environment.Set("WEB_KEY_FILE", ChildPath(key));
        environment.Set("WEB_CERT_FILE", ChildPath(certificate));
    }
    const FileLocation dhParameters = ChildFileLocation(root, "ssl.dhparam");
    if (dhParameters.Exists())
        environment.Set("WEB_DHPARAM_FILE", ChildPath(dhParameters));
}

} // namespace

ChildEnvironment BuildServiceAppEnvironment(const FileLocation& root, X509* caCertificate,
                                            const ClientCredentials& credentials,
                                            std::uint32_t restPort, Interruptor& interruptor) {
    ChildEnvironment environment;
    environment.SetEnvIfNotEmpty("PATH", ServicePath());
    environment.Set("NODE_ENV", "production");
    environment.SetEnvIfNotEmpty("APP_CA", CertificateToPEMText(caCertificate));
    environment.SetEnvIfNotEmpty("APP_PORT", Setting("Monitor", "Port", "5000"));
    environment.Set("PLATFORM_PORT", FormatUInt32(restPort).Text());
    environment.Set("WORK_DIR", ChildPath(ChildFileLocation(root, "sites")));
    environment.SetEnvIfNotEmpty("LOG_DIR", ChildPath(LogDirectory(root)));
    environment.SetEnvIfNotEmpty("LOG_MAX_SIZE", Setting("Logging", "LogMaxSize", "5242880"));
    environment.SetEnvIfNotEmpty("DEBUG", Setting("Logging", "Filter", "kx*,-kx:database:debug"));
    environment.SetEnvIfNotEmpty("ETL_DELAY_SECONDS", Setting("ETL", "DelaySeconds"));
    environment.SetEnvIfNotEmpty("ETL_STATISTICS_THRESHOLD", Setting("ETL", "StatisticsThreshold"));
    environment.SetEnvIfNotEmpty("AUTH_KEY", PrivateKeyToPEMText(credentials.PrivateKey()));
    environment.SetEnvIfNotEmpty("AUTH_CERT", CertificateToPEMText(credentials.Certificate()));
    environment.Set("AUTH_SERIAL", GetX509SerialNumberText(credentials.Certificate()));
    if (ConfigurationNumber(kClientScope, kApplication, "Redirect", "Enable", 1).Value() != 0)
        environment.SetEnvIfNotEmpty("REDIRECT_PORT", Setting("Redirect", "Port", "80"));
    environment.SetEnvIfNotEmpty("WEB_PORT", Setting("HTTPS", "Port", "443"));
    environment.SetEnvIfNotEmpty("WEB_STRICT_TRANSPORT_SECURITY",
                                 Setting("HTTPS", "StrictTransportSecurity", "0"));
    environment.SetEnvIfNotEmpty("WEB_CIPHERS", Setting("HTTPS", "Ciphers"));
    AddTLSFiles(environment, root);
    // The root server as the service names it; its default is the machine itself.
    const ConfigurationString rootServerHost(kClientScope, "NerioAppEnv", "PLATFORM", "HOST",
                                             "localhost");
    if (IsUsingLocalConfig(rootServerHost.Value(), restPort, credentials.Certificate(),
                           credentials.PrivateKey(), caCertificate, interruptor))
        environment.Set("USING_CUSTOM_MASTHEADS", "1");
    environment.Set("PLATFORM_VERSION", NerioServiceVersion);
    environment.Set("PLATFORM_SCHEMA", CurrentDatabaseVersion().text);
    AddClientAppEnvSettings(environment);
    return environment;
}
