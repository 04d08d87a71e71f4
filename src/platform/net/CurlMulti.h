#pragma once

#include "platform/core/EventLoop.h"

#include <asio/execution_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

// libcurl's multi interface on one event loop: a transfer moves on when one of its sockets
// is ready (watched on the loop's io_context) or when curl's timer falls due, so nothing
// runs while the network is idle. It lives as a service of the loop's io_context and so
// ends, with every transfer still running, when the loop ends.
class CurlMulti : public asio::execution_context::service {
public:
    // The outcome of a transfer: curl's result, the HTTP status (0 without an answer), the body.
    struct Result {
        CURLcode code = CURLE_OK;
        long status = 0;
        std::string body;
        std::string error;
    };
    using Done = std::function<void(Result)>;
    using TransferId = std::uint64_t;

    // Bodies larger than this end the transfer with an error instead of growing memory.
    static constexpr std::size_t MAX_BODY = 64u << 20;

    static inline asio::execution_context::id id;

    explicit CurlMulti(asio::execution_context& context);
    ~CurlMulti() override;

    static CurlMulti& of(EventLoop& loop);

    // Takes over a prepared easy handle and starts it; `done` runs once on a later turn,
    // unless the transfer is cancelled first.
    TransferId start(CURL* easy, Done done);
    void cancel(TransferId id);
    std::size_t activeTransfers() const { return transfers_.size(); }

private:
    struct Transfer {
        TransferId id = 0;
        CURL* easy = nullptr;
        Done done;
        std::string body;
        char error[CURL_ERROR_SIZE] = {};
    };
    struct Watch {
        std::unique_ptr<asio::posix::stream_descriptor> descriptor;
        int wanted = 0;  // CURL_POLL_IN / OUT / INOUT
        bool readArmed = false;
        bool writeArmed = false;
        std::shared_ptr<char> life = std::make_shared<char>(0);
    };

    void shutdown() override;
    static int socketCallback(CURL* easy, curl_socket_t s, int what, void* self, void* socketp);
    static int timerCallback(CURLM* multi, long timeoutMs, void* self);
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* transfer);

    void watch(curl_socket_t s, int what);
    void unwatch(curl_socket_t s);
    void arm(curl_socket_t s, Watch& w);
    void ready(curl_socket_t s, int flag, bool read);
    void act(curl_socket_t s, int flags);
    void finishDone();
    void removeTransfer(std::map<CURL*, Transfer>::iterator it);

    EventLoop* loop_ = nullptr;
    CURLM* multi_ = nullptr;
    std::map<CURL*, Transfer> transfers_;
    std::map<curl_socket_t, Watch> watches_;
    EventLoop::TaskId timer_ = 0;
    TransferId nextId_ = 1;
};

}  // namespace platform
