// Performs one HTTP or HTTPS request over libcurl, driven lazily on the caller's thread: the
// caller builds the request through HTTPRequestReceiver, then reads the response through
// HTTPResponseReader, and the network is used only inside those calls (body bytes handed over,
// response data asked for). Each sender owns its easy and multi handle; nothing is shared
// between senders and no thread runs in the background.
//
// The first PostBuffer bytes of a request body are kept so that libcurl can send them again
// on a new connection (a redirect, a proxy or an authentication exchange); once bytes beyond
// them have gone out, a new connection fails the request, as the body can no longer be replayed.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/encoders/LineFlattener.h"
#include "foundation/encoders/LineMaker.h"
#include "foundation/streams/ByteQueue.h"
#include "foundation/streams/StringReceiver.h"
#include "foundation/time/Duration.h"
#include "http/BackChannel.h"
#include "http/HTTPRequestReceiver.h"
#include "http/HTTPRequestSettings.h"
#include "http/HTTPResponseReader.h"
#include "http/ProgressMakingDataReceiver.h"
#include "win32/Sockets.h"

#include <curl/curl.h>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class HTTPRequestSender : public HTTPRequestReceiver, public HTTPResponseReader {
public:
    // The settings must outlive the sender. Throws curl::easy_init_Failed before the process's
    // crypto set-up has run.
    explicit HTTPRequestSender(const HTTPRequestSettings& settings);
    ~HTTPRequestSender() override;
    HTTPRequestSender(const HTTPRequestSender&) = delete;
    HTTPRequestSender& operator=(const HTTPRequestSender&) = delete;

    // Request side.
    void Begin(TextRange method, TextRange url) override;
    // The value may come in pieces and hold line ends: each becomes a folded line.
    DataReceiver& Header(TextRange name) override;
    void AddHeader() override;
    DataReceiver& Body(std::int64_t length) override;
    DataReceiver& BodyWithType(std::int64_t length, TextRange contentType) override;
    void End() override {}

    // Response side: the head is complete once these return.
    std::uint32_t StatusCode() override;
    TextRange ReasonPhrase() override;
    TextRange HeaderBlock() override;
    DataReader& Body() override { return responseBody_; }

    // The size of the replay buffer: the setting "HTTPRequestSender" "PostBuffer" "Bytes".
    std::size_t PostBufferSize() const noexcept { return postBuffer_.size(); }

private:
    // The request body bytes the caller hands over.
    class RequestBody : public DataReceiver {
    public:
        explicit RequestBody(HTTPRequestSender& sender) noexcept : sender_(sender) {}
        void Receive(TextRange bytes) override { sender_.ReceiveBody(bytes); }

    private:
        HTTPRequestSender& sender_;
    };

    // The response body; filling a window drives the transfer.
    class ResponseBody : public DataReader {
    public:
        explicit ResponseBody(HTTPRequestSender& sender) noexcept : sender_(sender) {}
        void Rewind() override {}
        bool AtEnd() override { return sender_.transferDone_ && sender_.QueuedBody() == 0; }
        void ReadSome(ByteWindow& window) override { sender_.ReadBody(window); }

    private:
        HTTPRequestSender& sender_;
    };

    struct EasyCleanup {
        void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
    };
    struct MultiCleanup {
        void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
    };
    struct ListCleanup {
        void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
    };

    template <typename Value>
    void SetOption(CURLoption option, Value value);
    void AppendHeaderLine(const std::string& line);
    void Detach();

    // Request body.
    void ReceiveBody(TextRange bytes);
    void Pump(const char* begin, const char* end, bool buffered);
    bool BodyBytesPending() const noexcept;
    // Points libcurl at the start of the kept bytes for a new connection or a rewind.
    void ReplayBufferedBody();

    // Transfer.
    void WaitForActivity();
    int Perform();
    void CheckInactivity();
    // One wait and one round of libcurl's work; false once the transfer has ended.
    bool Step();
    // The transfer has ended: its failure, if any, is thrown.
    void FinishTransfer();
    void ReadHead();
    void ReadBody(ByteWindow& window);
    std::size_t QueuedBody() const noexcept { return bodyQueue_.Size() - bodyRead_; }
    void QueueBody(TextRange chunk);
    void NoteActivity();

    // libcurl callbacks: none lets an exception pass.
    static std::size_t ReadCallback(char* buffer, std::size_t size, std::size_t count,
                                    void* sender) noexcept;
    static int SeekCallback(void* sender, curl_off_t offset, int origin) noexcept;
    // Hands libcurl's data to `take`; a failure answers `failed`.
    static std::size_t Deliver(void (HTTPRequestSender::*take)(TextRange), char* data,
                               std::size_t length, void* sender, std::size_t failed) noexcept;
    void TakeHeaderLine(TextRange line);
    void TakeBodyChunk(TextRange chunk);
    win32::SOCKET ResponseSocket() const;
    static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count,
                                      void* sender) noexcept;
    static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count,
                                     void* sender) noexcept;
    static int SocketOptionCallback(void* sender, curl_socket_t socket,
                                    curlsocktype purpose) noexcept;
    static int CloseSocketCallback(void* sender, curl_socket_t socket) noexcept;
    static CURLcode TLSContextCallback(CURL* easy, void* context, void* sender) noexcept;

    const HTTPRequestSettings* settings_;
    ProgressMakingDataReceiver progressReceiver_;
    RequestBody requestBody_{*this};
    ResponseBody responseBody_{*this};

    std::string headerName_;
    std::string headerValue_;
    StringReceiver valueCollector_;
    LineMaker valueLines_;
    LineFlattener valueFlattener_;

    std::unique_ptr<CURL, EasyCleanup> easy_;
    std::unique_ptr<CURLM, MultiCleanup> multi_;
    bool attached_ = false;
    std::unique_ptr<curl_slist, ListCleanup> headerList_;
    std::string url_;
    std::string method_;
    bool addDefaultContentType_ = true;

    // The kept start of the request body: [0, postWrite_) is filled, [postChunkStart_,
    // postWrite_) not yet handed to libcurl.
    std::vector<char> postBuffer_;
    std::size_t postWrite_ = 0;
    std::size_t postChunkStart_ = 0;
    // What the read callback hands to libcurl next, and whether those bytes are kept ones.
    const char* readCurrent_ = nullptr;
    const char* readEnd_ = nullptr;
    bool readBuffered_ = true;
    // Caller's bytes beyond the buffer that wait behind a replay of the kept ones.
    const char* followCurrent_ = nullptr;
    const char* followEnd_ = nullptr;
    // Whether any byte beyond the kept ones has reached libcurl: then nothing can be replayed.
    bool unbufferedBodySent_ = false;
    bool sendPaused_ = false;
    std::int64_t bodyLength_ = 0;
    std::int64_t bodyReceived_ = 0;

    bool bodyStarted_ = false;
    bool transferDone_ = false;
    AutoUString<UTF8> statusLine_;
    AutoUString<UTF8> headerBlock_;

    // Response body bytes delivered by libcurl and not yet read: [bodyRead_, Size()).
    char bodyInline_[1024];
    std::unique_ptr<char[]> bodyHeap_;
    ByteQueue bodyQueue_{bodyInline_, sizeof bodyInline_};
    std::size_t bodyRead_ = 0;

    char errorBuffer_[CURL_ERROR_SIZE] = {};
    // The failure of the TLS set-up, given to the caller in place of libcurl's code.
    std::exception_ptr tlsFailure_;
    // What the interruptor threw inside a libcurl callback, given to the caller in place of the
    // callback's failure code.
    std::exception_ptr interruption_;
    BackChannel backChannel_;
    bool backChannelPrepared_ = false;
    // The sockets libcurl opened and has not closed.
    std::vector<curl_socket_t> openSockets_;
    // Sockets libcurl was told not to close (keepSocket); closed with the sender.
    std::vector<curl_socket_t> keptSockets_;
    Duration lastActivity_;
};
