// The version of this build of the service, as the start banner and the Node.js application
// are told it.
#pragma once

inline constexpr char NerioServiceVersion[] = "9.5.12.68";
