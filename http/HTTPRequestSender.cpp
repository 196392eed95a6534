#include "http/HTTPRequestSender.h"

#include "crypto/CryptoSetup.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/logging/RequirementFailure.h"
#include "foundation/time/MonotonicClock.h"
#include "foundation/url/URLInfo.h"
#include "http/CurlError.h"
#include "http/HTTPStatusLine.h"
#include "http/TLSContext.h"
#include "platform/ConfigurationNumber.h"
#include "win32/Sockets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

constexpr std::uint32_t DefaultPostBufferBytes = 0x100000;
constexpr long MaximumRedirects = 20;
// The longest single wait for the connection: the interruptor and the inactivity check run at
// least this often, so a stop reaches a request that waits on a silent server within it.
constexpr long LongestWaitMilliseconds = 500;
// Fold every line end of a header value into a continuation line.
constexpr char FoldedLineEnd[] = "\r\n\t";

// The proxy schemes named by a comma list; FIPS mode takes the digest schemes out.
unsigned long ProxyAuthMask(TextRange list) {
    if (list.IsEmpty())
        return CURLAUTH_ANY;
    static constexpr struct {
        std::string_view name;
        unsigned long bit;
    } schemes[] = {
        {"basic", CURLAUTH_BASIC},         {"digest", CURLAUTH_DIGEST},
        {"negotiate", CURLAUTH_NEGOTIATE}, {"ntlm", CURLAUTH_NTLM},
        {"digest_ie", CURLAUTH_DIGEST_IE},
    };
    unsigned long mask = 0;
    for (TextRange piece : SplitText(list, ",", true, false))
        for (const auto& scheme : schemes)
            if (EqualsIgnoringAsciiCase(piece, scheme.name))
                mask |= scheme.bit;
    if (IsFipsModeEnabled())
        mask &= ~(CURLAUTH_DIGEST | CURLAUTH_DIGEST_IE);
    const unsigned long filteredAuth = mask;
    REQUIRE(filteredAuth != CURLAUTH_NONE);
    return mask;
}

// A request made over https never continues over plain HTTP, where anyone on the way could
// answer in the server's name; only a plain request may go on to either. Anything but "http"
// counts as https, so an unusual URL errs on the safe side.
const char* RedirectSchemes(TextRange url) {
    const URLInfo parts(url);
    return parts.HasScheme() && EqualsIgnoringAsciiCase(parts.Scheme(), "http") ? "http,https"
                                                                                : "https";
}

long ConnectTimeoutMilliseconds(Duration timeout) noexcept {
    return static_cast<long>(std::clamp<Duration>(timeout / MicrosecondsPerMillisecond,
                                                  std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

// The sender hands libcurl's TLS context to our own OpenSSL calls, so both must be the same
// library.
void RequireOpenSSLBackend() {
    static const bool openSSL = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info != nullptr && info->ssl_version != nullptr &&
               std::string_view(info->ssl_version).starts_with("OpenSSL/3");
    }();
    if (!openSSL)
        FailRequirement(__FILE__, __LINE__, "libcurl uses OpenSSL 3");
}

} // namespace

template <typename Value>
void HTTPRequestSender::SetOption(CURLoption option, Value value) {
    static_assert(!std::is_integral_v<Value> || std::is_same_v<Value, long>,
                  "libcurl takes integer options as long");
    const CURLcode result = curl_easy_setopt(easy_.get(), option, value);
    if (result != CURLE_OK)
        throw curl::Error::FromEasyCode(result);
}

HTTPRequestSender::HTTPRequestSender(const HTTPRequestSettings& settings)
    : settings_(&settings), lastActivity_(MonotonicNow()) {
    // libcurl's TLS start-up relies on the process's crypto set-up.
    if (!IsCryptoInitialized())
        throw curl::easy_init_Failed();
    RequireOpenSSLBackend();
    easy_.reset(curl_easy_init());
    if (!easy_)
        throw curl::easy_init_Failed();
    multi_.reset(curl_multi_init());
    if (!multi_)
        throw curl::multi_init_Failed();
    postBuffer_.resize(
        ConfigurationNumber(2, "HTTPRequestSender", "PostBuffer", "Bytes", DefaultPostBufferBytes)
            .Value());
    valueCollector_.SetTarget(headerValue_);
    valueLines_.SetTarget(valueFlattener_);

    SetOption(CURLOPT_NOPROGRESS, 1L);
    SetOption(CURLOPT_NOSIGNAL, 1L);
    SetOption(CURLOPT_READFUNCTION, &ReadCallback);
    SetOption(CURLOPT_READDATA, this);
    SetOption(CURLOPT_SEEKFUNCTION, &SeekCallback);
    SetOption(CURLOPT_SEEKDATA, this);
    SetOption(CURLOPT_HEADERFUNCTION, &HeaderCallback);
    SetOption(CURLOPT_HEADERDATA, this);
    SetOption(CURLOPT_WRITEFUNCTION, &WriteCallback);
    SetOption(CURLOPT_WRITEDATA, this);
    SetOption(CURLOPT_SOCKOPTFUNCTION, &SocketOptionCallback);
    SetOption(CURLOPT_SOCKOPTDATA, this);
    SetOption(CURLOPT_CLOSESOCKETFUNCTION, &CloseSocketCallback);
    SetOption(CURLOPT_CLOSESOCKETDATA, this);
    SetOption(CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMilliseconds(settings.connectTimeout));
    SetOption(CURLOPT_SSL_CTX_FUNCTION, &TLSContextCallback);
    SetOption(CURLOPT_SSL_CTX_DATA, this);
    SetOption(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_DEFAULT));
    SetOption(CURLOPT_ERRORBUFFER, errorBuffer_);
    SetOption(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetOption(CURLOPT_FOLLOWLOCATION, settings.followRedirects ? 1L : 0L);
    SetOption(CURLOPT_MAXREDIRS, MaximumRedirects);
    SetOption(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    SetOption(CURLOPT_PROXYUSERPWD, ":");
}

HTTPRequestSender::~HTTPRequestSender() {
    // A failing release here is nothing the caller could act on.
    if (attached_)
        curl_multi_remove_handle(multi_.get(), easy_.get());
    multi_.reset();
    easy_.reset();
    for (curl_socket_t socket : keptSockets_)
        win32::closesocket(win32::SocketFromDescriptor(socket));
}

void HTTPRequestSender::NoteActivity() {
    try {
        settings_->interruptor->Check();
    } catch (...) {
        // Inside a callback the exception cannot go on: libcurl ends the transfer with the
        // callback's failure, and FinishTransfer throws this in its place.
        interruption_ = std::current_exception();
        throw;
    }
    lastActivity_ = MonotonicNow();
}

void HTTPRequestSender::Detach() {
    if (!attached_)
        return;
    const CURLMcode result = curl_multi_remove_handle(multi_.get(), easy_.get());
    attached_ = false;
    if (result != CURLM_OK)
        throw curl::Error::FromMultiCode(result);
}

void HTTPRequestSender::AppendHeaderLine(const std::string& line) {
    curl_slist* list = curl_slist_append(headerList_.get(), line.c_str());
    if (list == nullptr)
        throw curl::curl_slist_append_Failed();
    static_cast<void>(headerList_.release());
    headerList_.reset(list);
}

void HTTPRequestSender::Begin(TextRange method, TextRange url) {
    NoteActivity();
    headerName_.clear();
    headerValue_.clear();
    Detach();
    headerList_.reset();

    readCurrent_ = readEnd_ = followCurrent_ = followEnd_ = nullptr;
    readBuffered_ = true;
    unbufferedBodySent_ = false;
    sendPaused_ = false;
    postWrite_ = postChunkStart_ = 0;
    bodyLength_ = bodyReceived_ = 0;
    bodyStarted_ = transferDone_ = false;
    addDefaultContentType_ = true;
    statusLine_.Clear();
    headerBlock_.Clear();
    bodyQueue_.Clear();
    bodyRead_ = 0;
    errorBuffer_[0] = 0;
    tlsFailure_ = nullptr;
    interruption_ = nullptr;
    backChannelPrepared_ = false;

    const HTTPRequestSettings& settings = *settings_;
    url_.assign(url.View());
    SetOption(CURLOPT_URL, url_.c_str());
    SetOption(CURLOPT_REDIR_PROTOCOLS_STR, RedirectSchemes(url));
    SetOption(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    SetOption(CURLOPT_UPLOAD, 0L);
    method_.assign(method.View());
    if (method_ == "GET")
        SetOption(CURLOPT_HTTPGET, 1L);
    else if (method_ == "POST")
        SetOption(CURLOPT_POST, 1L);
    else if (method_ == "PUT")
        SetOption(CURLOPT_UPLOAD, 1L);
    else
        SetOption(CURLOPT_CUSTOMREQUEST, method_.c_str());

    const std::string userAgent(settings.userAgent.View());
    SetOption(CURLOPT_USERAGENT, userAgent.c_str());
    if (!settings.userName.IsEmpty())
        SetOption(CURLOPT_USERNAME, std::string(settings.userName.View()).c_str());
    if (!settings.password.IsEmpty())
        SetOption(CURLOPT_PASSWORD, std::string(settings.password.View()).c_str());
    if (!settings.proxy.IsEmpty()) {
        SetOption(CURLOPT_PROXY, std::string(settings.proxy.View()).c_str());
        if (!settings.noProxy.IsEmpty())
            SetOption(CURLOPT_NOPROXY, std::string(settings.noProxy.View()).c_str());
        if (settings.proxyTunnel)
            SetOption(CURLOPT_HTTPPROXYTUNNEL, 1L);
        SetOption(CURLOPT_PROXYAUTH, static_cast<long>(ProxyAuthMask(settings.proxyAuth)));
    }

    // Only the given CA is trusted (with the settings' trusted certificate, added to the TLS
    // context), never the system's bundle or folder.
    const std::string caInfo =
        settings.caInfoPath != nullptr ? std::string(settings.caInfoPath->View()) : std::string();
    const char* caFile = settings.caInfoPath != nullptr ? caInfo.c_str() : nullptr;
    SetOption(CURLOPT_CAINFO, caFile);
    SetOption(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    SetOption(CURLOPT_PROXY_CAINFO, caFile);
    SetOption(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
    SetOption(CURLOPT_SSL_VERIFYPEER, settings.verifyPeer ? 1L : 0L);
    SetOption(CURLOPT_SSL_VERIFYHOST, settings.verifyHost ? 2L : 0L);

    if (!settings.proxyKeepAlive && !settings.proxy.IsEmpty())
        AppendHeaderLine("Connection: close");
    // Keeps libcurl from sending "Expect: 100-continue" and waiting for an answer to it.
    AppendHeaderLine("Expect:");
}

DataReceiver& HTTPRequestSender::Header(TextRange name) {
    NoteActivity();
    headerName_.assign(name.View());
    headerValue_.clear();
    // The flattener lets go of its target at the end of each value.
    valueFlattener_.SetTarget(FoldedLineEnd, valueCollector_);
    return valueLines_;
}

void HTTPRequestSender::AddHeader() {
    NoteActivity();
    if (EqualsIgnoringAsciiCase(headerName_, "Accept-Encoding")) {
        SetOption(CURLOPT_ACCEPT_ENCODING, headerValue_.c_str());
        return;
    }
    if (EqualsIgnoringAsciiCase(headerName_, "Content-Type"))
        addDefaultContentType_ = false;
    AppendHeaderLine(headerName_ + ": " + headerValue_);
}

DataReceiver& HTTPRequestSender::Body(std::int64_t length) {
    return BodyWithType(length, DefaultHTTPBodyType);
}

DataReceiver& HTTPRequestSender::BodyWithType(std::int64_t length, TextRange contentType) {
    NoteActivity();
    bodyLength_ = length;
    const bool bodyMethod = method_ == "POST" || method_ == "PUT";
    if (bodyMethod && length != 0 && addDefaultContentType_)
        AppendHeaderLine("Content-Type: " + std::string(contentType.View()));
    if (!bodyMethod && length != 0) {
        // libcurl sends a body only for an upload; the method text stays the caller's.
        SetOption(CURLOPT_CUSTOMREQUEST, method_.c_str());
        SetOption(CURLOPT_UPLOAD, 1L);
    }
    const HTTPRequestSettings& settings = *settings_;
    if (!settings.range.IsEmpty())
        SetOption(CURLOPT_RANGE, std::string(settings.range.View()).c_str());
    SetOption(CURLOPT_HTTPHEADER, headerList_.get());
    SetOption(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    SetOption(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
    Detach();
    const CURLMcode added = curl_multi_add_handle(multi_.get(), easy_.get());
    if (added != CURLM_OK)
        throw curl::Error::FromMultiCode(added);
    attached_ = true;
    if (settings.throttle.dynamic.enabled) {
        backChannel_.Prepare();
        backChannelPrepared_ = true;
    }
    progressReceiver_.SetTargets(requestBody_, *settings.progress,
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)));
    return progressReceiver_;
}

// --- Request body ---------------------------------------------------------------------------

void HTTPRequestSender::ReceiveBody(TextRange bytes) {
    // More than announced would corrupt the framing of the request.
    REQUIRE(static_cast<std::int64_t>(bytes.Length()) <= bodyLength_ - bodyReceived_);
    bodyReceived_ += static_cast<std::int64_t>(bytes.Length());
    const std::size_t kept = std::min(bytes.Length(), postBuffer_.size() - postWrite_);
    if (kept != 0)
        std::memcpy(postBuffer_.data() + postWrite_, bytes.begin, kept);
    postWrite_ += kept;
    Pump(postBuffer_.data() + postChunkStart_, postBuffer_.data() + postWrite_, true);
    postChunkStart_ = postWrite_;
    // Bytes beyond the buffer reach libcurl straight from the caller's buffer.
    Pump(bytes.begin + kept, bytes.end, false);
}

bool HTTPRequestSender::BodyBytesPending() const noexcept {
    return readCurrent_ < readEnd_ || followCurrent_ < followEnd_;
}

void HTTPRequestSender::Pump(const char* begin, const char* end, bool buffered) {
    if (!(begin < end))
        return;
    readCurrent_ = begin;
    readEnd_ = end;
    readBuffered_ = buffered;
    if (sendPaused_) {
        sendPaused_ = false;
        const CURLcode resumed = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
        if (resumed != CURLE_OK)
            throw curl::Error::FromEasyCode(resumed, errorBuffer_);
    }
    // A server may answer before the body is all there: the transfer then ends here, and the
    // rest of the body is not sent.
    while (BodyBytesPending() && Step())
        CheckInactivity();
    readCurrent_ = readEnd_ = followCurrent_ = followEnd_ = nullptr;
}

void HTTPRequestSender::ReplayBufferedBody() {
    // Caller's bytes being pumped right now have not gone out (else no replay would be
    // allowed): they follow the kept ones.
    if (!readBuffered_ && readCurrent_ < readEnd_) {
        followCurrent_ = readCurrent_;
        followEnd_ = readEnd_;
    }
    readCurrent_ = postBuffer_.data();
    readEnd_ = postBuffer_.data() + postWrite_;
    readBuffered_ = true;
}

// --- Transfer -------------------------------------------------------------------------------

void HTTPRequestSender::WaitForActivity() {
    long waitMilliseconds = LongestWaitMilliseconds;
    if (settings_->inactivityTimeout != 0) {
        const Duration left = settings_->inactivityTimeout - (MonotonicNow() - lastActivity_);
        waitMilliseconds = std::clamp<long>(
            static_cast<long>(left / MicrosecondsPerMillisecond) + 1, 0, LongestWaitMilliseconds);
    }
    const CURLMcode result =
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(waitMilliseconds), nullptr);
    if (result != CURLM_OK)
        throw curl::Error::FromMultiCode(result);
}

int HTTPRequestSender::Perform() {
    int running = 0;
    CURLMcode result;
    do
        result = curl_multi_perform(multi_.get(), &running);
    while (result == CURLM_CALL_MULTI_PERFORM);
    if (result != CURLM_OK)
        throw curl::Error::FromMultiCode(result);
    return running;
}

void HTTPRequestSender::CheckInactivity() {
    settings_->interruptor->Check();
    const Duration limit = settings_->inactivityTimeout;
    if (limit != 0 && MonotonicNow() - lastActivity_ > limit)
        throw curl::Error::FromEasyCode(CURLE_OPERATION_TIMEDOUT);
}

void HTTPRequestSender::FinishTransfer() {
    transferDone_ = true;
    if (backChannelPrepared_)
        backChannel_.Finish();
    int left = 0;
    const CURLMsg* message = curl_multi_info_read(multi_.get(), &left);
    if (message == nullptr)
        throw curl::multi_info_read_Failed();
    if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK) {
        if (interruption_)
            std::rethrow_exception(interruption_);
        if (tlsFailure_)
            std::rethrow_exception(tlsFailure_);
        throw curl::Error::FromEasyCode(message->data.result, errorBuffer_);
    }
}

bool HTTPRequestSender::Step() {
    if (transferDone_)
        return false;
    WaitForActivity();
    if (Perform() > 0)
        return true;
    // Noticed at once: with no connection left a further wait would last its whole time.
    FinishTransfer();
    return false;
}

void HTTPRequestSender::ReadHead() {
    while (!transferDone_ && !bodyStarted_) {
        CheckInactivity();
        Step();
    }
}

std::uint32_t HTTPRequestSender::StatusCode() {
    ReadHead();
    return ParseHTTPStatusCode(statusLine_);
}

TextRange HTTPRequestSender::ReasonPhrase() {
    ReadHead();
    return ParseHTTPReasonPhrase(statusLine_);
}

TextRange HTTPRequestSender::HeaderBlock() {
    ReadHead();
    return headerBlock_;
}

void HTTPRequestSender::ReadBody(ByteWindow& window) {
    for (;;) {
        const std::size_t count = std::min(window.Room(), QueuedBody());
        if (count != 0) {
            std::memcpy(window.position, bodyQueue_.Base() + bodyRead_, count);
            window.position += count;
            bodyRead_ += count;
        }
        if (transferDone_ || window.IsFull())
            return;
        while (QueuedBody() == 0 && !transferDone_) {
            CheckInactivity();
            Step();
        }
    }
}

void HTTPRequestSender::QueueBody(TextRange chunk) {
    bodyQueue_.Consume(bodyRead_);
    bodyRead_ = 0;
    if (chunk.Length() > bodyQueue_.Room()) {
        // One call of libcurl may deliver many chunks before the reader gets to them: the
        // storage at least doubles, so taking n chunks copies each byte a bounded number of
        // times.
        const std::size_t capacity = bodyQueue_.Size() + bodyQueue_.Room();
        const std::size_t needed = std::max(bodyQueue_.Size() + chunk.Length(), 2 * capacity);
        auto storage = std::make_unique_for_overwrite<char[]>(needed);
        ByteQueue bigger(storage.get(), needed);
        bigger.Append(bodyQueue_.Base(), bodyQueue_.Size());
        bodyQueue_ = bigger;
        bodyHeap_ = std::move(storage);
    }
    bodyQueue_.Append(chunk.begin, chunk.Length());
}

// --- libcurl callbacks ----------------------------------------------------------------------

std::size_t HTTPRequestSender::ReadCallback(char* buffer, std::size_t size, std::size_t count,
                                            void* data) noexcept {
    auto& sender = *static_cast<HTTPRequestSender*>(data);
    try {
        sender.NoteActivity();
        if (!(sender.readCurrent_ < sender.readEnd_) && sender.followCurrent_ < sender.followEnd_) {
            sender.readCurrent_ = std::exchange(sender.followCurrent_, nullptr);
            sender.readEnd_ = std::exchange(sender.followEnd_, nullptr);
            sender.readBuffered_ = false;
        }
        const std::size_t available =
            sender.readCurrent_ < sender.readEnd_
                ? static_cast<std::size_t>(sender.readEnd_ - sender.readCurrent_)
                : 0;
        const std::size_t taken = std::min(available, size * count);
        if (taken == 0) {
            // The caller has more to give: wait for it rather than end the body early.
            if (sender.bodyReceived_ < sender.bodyLength_) {
                sender.sendPaused_ = true;
                return CURL_READFUNC_PAUSE;
            }
            return 0;
        }
        std::memcpy(buffer, sender.readCurrent_, taken);
        sender.readCurrent_ += taken;
        if (!sender.readBuffered_)
            sender.unbufferedBodySent_ = true;
        return taken;
    } catch (...) {
        return CURL_READFUNC_ABORT;
    }
}

int HTTPRequestSender::SeekCallback(void* data, curl_off_t offset, int origin) noexcept {
    auto& sender = *static_cast<HTTPRequestSender*>(data);
    if (origin != SEEK_SET || offset != 0 || sender.unbufferedBodySent_)
        return CURL_SEEKFUNC_FAIL;
    sender.ReplayBufferedBody();
    return CURL_SEEKFUNC_OK;
}

std::size_t HTTPRequestSender::Deliver(void (HTTPRequestSender::*take)(TextRange), char* data,
                                       std::size_t length, void* sender,
                                       std::size_t failed) noexcept {
    try {
        auto& self = *static_cast<HTTPRequestSender*>(sender);
        self.NoteActivity();
        (self.*take)(TextRange(data, data + length));
        return length;
    } catch (...) {
        return failed;
    }
}

std::size_t HTTPRequestSender::HeaderCallback(char* data, std::size_t size, std::size_t count,
                                              void* sender) noexcept {
    // More than was given fails the transfer.
    return Deliver(&HTTPRequestSender::TakeHeaderLine, data, size * count, sender,
                   size * count + 1);
}

std::size_t HTTPRequestSender::WriteCallback(char* data, std::size_t size, std::size_t count,
                                             void* sender) noexcept {
    return Deliver(&HTTPRequestSender::TakeBodyChunk, data, size * count, sender, 0);
}

void HTTPRequestSender::TakeHeaderLine(TextRange line) {
    if (line.View().starts_with("HTTP/")) {
        headerBlock_.Clear();
        statusLine_ = line;
    } else {
        headerBlock_.Append(line);
    }
}

void HTTPRequestSender::TakeBodyChunk(TextRange chunk) {
    if (!bodyStarted_ && backChannelPrepared_ && BackChannel::IsRequestedBy(headerBlock_))
        backChannel_.Open(ResponseSocket());
    bodyStarted_ = true;
    backChannel_.ChunkArrived(chunk.Length(), lastActivity_);
    QueueBody(chunk);
}

win32::SOCKET HTTPRequestSender::ResponseSocket() const {
    // libcurl names the connection of a transfer only once it has ended; while it runs, the
    // connection is the open socket bound to the local port libcurl reports for it. Never a
    // socket of a connection attempt that failed or of an earlier connection.
    long localPort = 0;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK)
        return win32::INVALID_SOCKET;
    for (curl_socket_t socket : openSockets_) {
        const win32::SOCKET candidate = win32::SocketFromDescriptor(socket);
        if (localPort != 0 && win32::SocketLocalPort(candidate) == localPort)
            return candidate;
    }
    return win32::INVALID_SOCKET;
}

int HTTPRequestSender::SocketOptionCallback(void* data, curl_socket_t socket,
                                            curlsocktype) noexcept {
    auto& sender = *static_cast<HTTPRequestSender*>(data);
    try {
        sender.openSockets_.push_back(socket);
        // A new connection must start the body again, which is impossible once bytes beyond
        // the kept ones have gone out.
        if (sender.unbufferedBodySent_)
            FailRequirement(__FILE__, __LINE__, "false");
        sender.ReplayBufferedBody();
        return CURL_SOCKOPT_OK;
    } catch (...) {
        return CURL_SOCKOPT_ERROR;
    }
}

int HTTPRequestSender::CloseSocketCallback(void* data, curl_socket_t socket) noexcept {
    auto& sender = *static_cast<HTTPRequestSender*>(data);
    std::erase(sender.openSockets_, socket);
    if (sender.settings_->keepSocket) {
        try {
            sender.keptSockets_.push_back(socket);
            return 0;
        } catch (...) {
            // Closing it now is the only way not to lose it.
        }
    }
    return win32::closesocket(win32::SocketFromDescriptor(socket));
}

CURLcode HTTPRequestSender::TLSContextCallback(CURL*, void* context, void* data) noexcept {
    auto& sender = *static_cast<HTTPRequestSender*>(data);
    try {
        ConfigureTLSContext(*sender.settings_, static_cast<SSL_CTX*>(context));
        return CURLE_OK;
    } catch (const std::exception& failure) {
        // The crypto library's reasons are read now, before libcurl makes another call.
        static_cast<void>(failure.what());
        sender.tlsFailure_ = std::current_exception();
    } catch (...) {
        sender.tlsFailure_ = std::current_exception();
    }
    return CURLE_FAILED_INIT;
}
