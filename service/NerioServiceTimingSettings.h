// The waits of the service as the agent's settings may shorten them, so that a demonstration or a
// test of the whole service need not wait for the service's own periods; without the settings
// the service keeps them (NerioServiceTimings' defaults).
//
//   "NerioService"/"Supervisor"/"UpdateCheckSeconds"  from one look at the recorded site to the
//                                                     next (default 60)
//   "NerioService"/"Gather"/"InactivityTimeoutSeconds"  how long a request to the root server may
//                                                     go without data (default 30)
// 0 keeps the default of either: a check must never spin, nor a request wait for ever.
#pragma once

#include "service/NerioService.h"

NerioServiceTimings ReadNerioServiceTimings();
// RunNerioService with those timings: the run callback of the service framework.
void RunNerioServiceWithTimingSettings();
