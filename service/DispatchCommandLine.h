// What the program does with its command line, once the crash guard is in place: "-restart"
// anywhere restarts the installed service; a command verb as the first argument runs that verb;
// anything else goes to the service framework (platform/SystemService.h), which installs,
// removes, starts, stops or runs the service by its switches (-i, -u, -s, -e, -d, -l, -p).
//
//   nerio-service --configure [--user=U] [--password=P] ...   service/verbs/ConfigureCommand.h
//   nerio-service --revokeCredentials                          RevokeCredentialsCommand.h
//   nerio-service --encrypt PASSWORD                           EncryptPasswordCommand.h
//   nerio-service --getCommonNameFromCert FILE                 GetCommonNameFromCertCommand.h
#pragma once

#include "foundation/core/TextRange.h"

inline constexpr char NerioServiceName[] = "ZELNerio";
inline constexpr char NerioServiceDisplayName[] = "ZEL Nerio Service";
inline constexpr char16_t RestartSwitch[] = u"-restart";

// The exit code. The verbs give 0 for success and 1 for failure, printing the failure's text on
// standard error; "-restart" and the service switches give 1 for success and 0 for failure.
// Exceptions of the restart and the service framework pass on to the crash guard.
int DispatchCommandLine(int argc, const char16_t* const* argv);
