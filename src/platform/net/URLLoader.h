#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/URLRequest.h"

#include <optional>
#include <string>

namespace platform {

// Fetches one URL over HTTP or HTTPS on the event loop. COMPLETE follows an answer with a
// status below 400 (the body is then in data()), IOErrorEvent.IO_ERROR anything else. A
// loader that is destroyed stops listening but leaves its transfer running to the end,
// so that a request can be sent and forgotten.
class URLLoader : public EventDispatcher {
public:
    URLLoader() = default;
    // Starts loading at once.
    explicit URLLoader(const URLRequest& request);
    ~URLLoader() override = default;

    // Starts a transfer; one still running for this loader is cancelled. Only http and
    // https addresses are fetched; certificates are checked.
    void load(const URLRequest& request);
    // Cancels the running transfer, if any; no event follows.
    void close();

    const std::string& data() const { return data_; }
    // The HTTP status of the last answer; 0 before one arrived.
    long status() const { return status_; }

private:
    void finished(CurlMulti::Result result);

    std::optional<CurlMulti::TransferId> transfer_;
    std::string data_;
    long status_ = 0;
};

}  // namespace platform
