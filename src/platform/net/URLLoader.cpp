/*
 * Runs one HTTP GET or POST per load() through the event loop's shared curl multi handle and
 * reports the outcome as an event. load() cancels any earlier transfer, builds and configures the
 * easy handle, and hands it to CurlMulti. CurlMulti later calls finished(), which stores the
 * status and body and dispatches the event. A weak life token keeps that callback from touching a
 * loader that no longer exists.
 */
#include "platform/net/URLLoader.h"

#include "platform/events/Event.h"
#include "platform/events/IOErrorEvent.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace platform {

namespace {

using SList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The header list must outlive the transfer; one list serves every transfer.
curl_slist* noExtraHeaders() {
    // Without this curl would add "Expect: 100-continue" to larger bodies.
    static SList headers(curl_slist_append(nullptr, "Expect:"), &curl_slist_free_all);
    if (!headers) throw std::bad_alloc();
    return headers.get();
}

}  // namespace

URLLoader::URLLoader(const URLRequest& request) { load(request); }

void URLLoader::load(const URLRequest& request) {
    // Cancelling first means a result from the earlier request can never reach this loader after
    // the new one starts.
    close();
    data_.clear();
    status_ = 0;

    std::string url = request.url;
    std::string body = request.data ? request.data->toString() : std::string();
    bool post = request.method == URLRequestMethod::POST;
    if (!post && request.method != URLRequestMethod::GET)
        throw std::invalid_argument("unsupported request method \"" + request.method + "\"");
    // A GET carries the form in its query string; for "a?x=1" with form "y=2" this gives
    // "a?x=1&y=2".
    if (!post && !body.empty()) url += (url.find('?') == std::string::npos ? '?' : '&') + body;

    CURL* easy = curl_easy_init();
    if (!easy) throw std::bad_alloc();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which a process that is not single-threaded
    // cannot safely allow.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
    // A peer that stops answering is given up after a minute of silence.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, noExtraHeaders());
    if (post) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
        // The size is set first so that COPYPOSTFIELDS copies exactly that many bytes; the copy
        // lets the local body go when load returns.
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }

    // The callback runs only while the loader's token is alive; after destruction the transfer
    // completes with no listener.
    std::weak_ptr<void> life = lifeToken();
    transfer_ = CurlMulti::of(EventLoop::current()).start(easy, [this, life](CurlMulti::Result r) {
        if (!life.expired()) finished(std::move(r));
    });
}

void URLLoader::close() {
    if (!transfer_) return;
    // Without a current loop there is nothing to cancel on, so only the id is dropped.
    if (auto* loop = EventLoop::currentOrNull()) CurlMulti::of(*loop).cancel(*transfer_);
    transfer_.reset();
}

void URLLoader::finished(CurlMulti::Result r) {
    // Cleared before any event goes out, so a listener may call load() again from within the
    // handler.
    transfer_.reset();
    status_ = r.status;
    if (r.code == CURLE_OK && r.status < 400) {
        data_ = std::move(r.body);
        Event complete(Event::COMPLETE);
        dispatchEvent(complete);
        return;
    }
    // A curl failure reports curl's own text, while an answer such as 404 reports "HTTP status
    // 404".
    std::string text = r.code != CURLE_OK ? r.error : "HTTP status " + std::to_string(r.status);
    IOErrorEvent error(IOErrorEvent::IO_ERROR, false, false, "Error #2032: Stream Error. " + text);
    dispatchEvent(error);
}

}  // namespace platform
