#include "Fetch.h"

#include <memory>
#include <stdexcept>

namespace server_tests {

namespace {

std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

Fetched Fetch(const std::string& url, const FetchOptions& options) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy)
        throw std::runtime_error("curl_easy_init failed");
    CURL* handle = easy.get();
    Fetched fetched;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    for (const std::string& header : options.headers)
        headers = curl_slist_append(headers, header.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           curl_slist_free_all);

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, Append);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &fetched.head);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &fetched.body);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    if (options.method != "GET")
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    if (!options.body.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, options.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(options.body.size()));
    }
    if (options.caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    if (!options.certificateFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_SSLCERT, options.certificateFile.c_str());
        curl_easy_setopt(handle, CURLOPT_SSLKEY, options.keyFile.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, options.tlsVersion);
    if (!options.ciphers.empty())
        curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, options.ciphers.c_str());
    if (!options.proxy.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, options.proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, options.tunnel ? 1L : 0L);
        if (!options.proxyCredentials.empty()) {
            curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, options.proxyCredentials.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        }
    } else {
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
    }

    fetched.result = curl_easy_perform(handle);
    fetched.error = error;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &fetched.redirects);
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &fetched.connections);
    return fetched;
}

std::string LocalURL(int port, const std::string& path, const std::string& scheme) {
    return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

} // namespace server_tests
