// A machine on which the whole service runs for a test: a system root holding the agent's
// settings, an install folder with the client certificate set, the agent's storage folder with a
// signed masthead, and a local root server serving the "Nerio Common" site (this machine's node
// as "node-win-x64.exe" and the demo application as "service-app.zelarchive").
#pragma once

#include "service/LocalRootServer.h"
#include "service/ServiceMasthead.h"
#include "support/TemporaryDirectory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace service_tests {

class ServiceMachine {
public:
    // The masthead of the default choice, the site at version 1, the application on a free
    // port, downloads without pause ("Gather"/"IntervalMinutes" 0).
    ServiceMachine();

    // The masthead of the root server: its gather URL names the server's file port.
    MastheadChoice Masthead();
    void WriteMasthead(const MastheadChoice& choice);
    // Publishes the site at `version`: the demo application with a file "MARK" holding `mark`.
    void PublishSite(std::uint32_t version, const std::string& mark);
    void SetSetting(const char* application, const char* module, const char* variable,
                    const std::string& value);

    // A path below the install folder.
    std::string Install(const std::string& relative) const { return install_ / relative; }
    std::string WrapperLog() const;
    std::string ApplicationLog() const;
    std::uint16_t ApplicationPort() const { return applicationPort_; }
    LocalRootServer& RootServer() { return server_; }

private:
    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory install_;
    testing_support::TemporaryDirectory storage_;
    testing_support::TemporaryDirectory work_;
    LocalRootServer server_;
    std::uint16_t applicationPort_;
};

// The whole text of a file; empty when there is none.
std::string FileText(const std::string& path);
// The body of GET `path` from 127.0.0.1:`port`, or nothing when no answer came.
std::optional<std::string> HttpGet(std::uint16_t port, const std::string& path);

} // namespace service_tests
