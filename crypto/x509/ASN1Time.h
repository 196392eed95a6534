// ASN.1 times (UTC time "YYMMDDHHMMSSZ", generalized time "YYYYMMDDHHMMSSZ") as calendar times.
#pragma once

#include "foundation/time/CalendarTime.h"

#include <openssl/types.h>

// The time in UTC. A two-digit year below 50 is 20YY, from 50 on 19YY. InvalidASN1_TIME for
// null, another length, an offset instead of "Z", a byte that is not a digit or an invalid date.
CalendarTime ASN1TimeToCalendarTime(const ASN1_TIME* time);
