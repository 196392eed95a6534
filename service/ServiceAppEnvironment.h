// The whole environment of the service's Node.js application: ports, folders, logging,
// credentials, TLS files, version texts and the agent's client settings named with
// ClientAppEnvPrefix. Settings are read anew on every call, so a redeployment passes on what
// changed. Paths are handed over as the child, a Linux program, opens them.
#pragma once

#include "http/HTTPRequestSettings.h"
#include "service/ChildEnvironment.h"
#include "service/ClientCredentials.h"

#include <cstdint>

// Every variable the application gets, in the order they are assigned (a client setting
// replaces a value assigned before it). ROOT is the service's "Nerio" folder, `restPort` the
// root server's REST port, where the credentials ask whether mastheads come from the server's
// custom configuration; that request consults `interruptor` (the service's stop). Failures
// propagate: PEM writing, a certificate without serial number (SerialNumberFailed), a "LogPath"
// setting without a parent folder, a failed or interrupted request to the root server.
ChildEnvironment BuildServiceAppEnvironment(const FileLocation& root, X509* caCertificate,
                                            const ClientCredentials& credentials,
                                            std::uint32_t restPort, Interruptor& interruptor);
