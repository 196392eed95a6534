// A plain libcurl client for the tests of the test servers: one request, everything collected.
#pragma once

#include <chrono>
#include <curl/curl.h>
#include <string>
#include <vector>

namespace server_tests {

struct FetchOptions {
    std::string method = "GET";
    std::string body; // sent as the request body when not empty
    std::vector<std::string> headers;
    std::string caFile; // trust only this CA; without it the server is not verified
    std::string certificateFile;
    std::string keyFile;
    std::string proxy;
    std::string proxyCredentials; // "user:password", offered to any scheme the proxy asks for
    bool tunnel = false;
    long tlsVersion = CURL_SSLVERSION_DEFAULT; // lowest version, ORed with the highest
    std::string ciphers;
    bool followRedirects = false;
    std::chrono::milliseconds timeout{10000};
};

struct Fetched {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string head; // every response head received, redirects and proxy answers included
    std::string body;
    long redirects = 0;
    long connections = 0; // connections opened for the request
    std::string error;    // libcurl's error text
};

Fetched Fetch(const std::string& url, const FetchOptions& options = {});

// "http://127.0.0.1:<port>" followed by `path`.
std::string LocalURL(int port, const std::string& path, const std::string& scheme = "http");

} // namespace server_tests
