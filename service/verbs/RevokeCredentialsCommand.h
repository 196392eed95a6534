// "--revokeCredentials": asks the root server to revoke the web credentials of this service
// (DELETE api/nerio-web-credentials on the REST port, authenticated by the service's client
// certificate), with the crypto library in the mode the masthead asks for.
#pragma once

#include "foundation/core/AutoUString.h"

struct HTTPResponse;

// Masthead, crypto and URL failures before the request reach the caller; a failure of the
// request itself, or an answer other than 200, is printed on standard error and gives false.
bool RevokeCredentialsCommand();

// Reads the client certificate set, builds the URL and sends the request; false after printing
// what went wrong.
bool SendRevokeCredentials(TextRange path);
// "https://" + the root server's host + ":" + the gather URL's port plus 4 + the path.
AutoUString<UTF8> BuildRevokeCredentialsURL(TextRange path);
// The gather URL of the masthead, read whole and verified.
AutoUString<UTF8> GetGatherURLFromMasthead();
// 200 is true; any other status prints "{status}: {reason} {body}" with this client's reason
// phrase for the status and gives false.
bool CheckRevokeResponse(const HTTPResponse& response);
