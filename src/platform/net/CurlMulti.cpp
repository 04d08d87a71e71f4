/*
 * Drives libcurl's multi interface from the event loop. start() hands an easy handle to curl and
 * files a Transfer keyed by that handle. curl then names the sockets it cares about through
 * socketCallback and a deadline through timerCallback; these become async waits on stream
 * descriptors and one loop timeout. When a wait or the timeout fires, act() lets curl move
 * transfers on, and finishDone() removes finished ones before calling their callbacks. of() must
 * have been called before start(), since only of() sets the loop that start() requires.
 */
#include "platform/net/CurlMulti.h"

#include <asio/error.hpp>
#include <asio/io_context.hpp>

#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {

CurlMulti::CurlMulti(asio::execution_context& context) : asio::execution_context::service(context) {
    // Makes the reactor a service older than this one, so that it is still there when this
    // one releases its sockets at shutdown.
    asio::posix::stream_descriptor probe(static_cast<asio::io_context&>(context));
    multi_ = curl_multi_init();
    if (!multi_) throw std::bad_alloc();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti() { shutdown(); }

CurlMulti& CurlMulti::of(EventLoop& loop) {
    auto& service = asio::use_service<CurlMulti>(loop.io());
    // Every call stores the loop again, so the service keeps the last loop passed for its timeouts
    // and error reports.
    service.loop_ = &loop;
    return service;
}

void CurlMulti::shutdown() {
    if (!multi_) return;
    // The loop is going away: its timeouts will never run, so there is nothing to clear.
    timer_ = 0;
    loop_ = nullptr;
    while (!transfers_.empty()) removeTransfer(transfers_.begin());
    while (!watches_.empty()) unwatch(watches_.begin()->first);
    // Transfers and watches are removed first, while the multi handle still exists, since
    // removeTransfer passes it to curl_multi_remove_handle.
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
}

CurlMulti::TransferId CurlMulti::start(CURL* easy, Done done) {
    // Without a loop no timeout could be set; the handle is still cleaned up, so after the throw
    // the caller no longer owns it.
    if (!multi_ || !loop_) {
        curl_easy_cleanup(easy);
        throw std::logic_error("no event loop for network transfers");
    }
    // Map nodes do not move, so the Transfer's address can be given to curl as write data and
    // private pointer for the whole transfer.
    auto [it, added] = transfers_.try_emplace(easy);
    Transfer& t = it->second;
    t.id = nextId_++;
    t.easy = easy;
    t.done = std::move(done);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlMulti::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    // On failure the entry is erased and the handle cleaned up, so a failed start() leaves nothing
    // behind.
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        transfers_.erase(it);
        curl_easy_cleanup(easy);
        throw std::runtime_error("network transfer could not be started");
    }
    return t.id;
}

// Ids are searched one by one because transfers are keyed by handle. An unknown or finished id
// does nothing, and a cancelled transfer never runs its callback.
void CurlMulti::cancel(TransferId id) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if (it->second.id == id) {
            removeTransfer(it);
            return;
        }
    }
}

void CurlMulti::removeTransfer(std::map<CURL*, Transfer>::iterator it) {
    CURL* easy = it->first;
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    transfers_.erase(it);
}

int CurlMulti::socketCallback(CURL*, curl_socket_t s, int what, void* self, void*) {
    auto* me = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE) {
        me->unwatch(s);
    } else {
        me->watch(s, what);
    }
    return 0;
}

int CurlMulti::timerCallback(CURLM*, long timeoutMs, void* self) {
    auto* me = static_cast<CurlMulti*>(self);
    // After shutdown loop_ is null, and curl's timer requests are ignored.
    if (!me->loop_) return 0;
    // curl keeps one timer at a time: the earlier timeout is cleared before another is set, and a
    // negative value asks for none.
    if (me->timer_) me->loop_->clearTimeout(me->timer_);
    me->timer_ = 0;
    if (timeoutMs < 0) return 0;
    me->timer_ = me->loop_->setTimeout(
        [me] {
            // Cleared before act(), because curl may set a new timer from inside act() and that id
            // must not be overwritten afterwards.
            me->timer_ = 0;
            me->act(CURL_SOCKET_TIMEOUT, 0);
        },
        double(timeoutMs));
    return 0;
}

std::size_t CurlMulti::writeCallback(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto* t = static_cast<Transfer*>(transfer);
    // With a body at 64 MiB less 100 bytes, a chunk of 1 × 16384 bytes is refused whole.
    std::size_t n = size * count;
    // Returning less than was given makes curl end the transfer with a write error.
    if (t->body.size() + n > MAX_BODY) return 0;
    t->body.append(data, n);
    return n;
}

void CurlMulti::watch(curl_socket_t s, int what) {
    auto it = watches_.find(s);
    if (it == watches_.end()) {
        // A socket seen for the first time gets a descriptor on curl's socket; later calls only
        // change what is wanted.
        it = watches_.try_emplace(s).first;
        it->second.descriptor =
            std::make_unique<asio::posix::stream_descriptor>(static_cast<asio::io_context&>(context()), s);
    }
    it->second.wanted = what;
    arm(s, it->second);
}

void CurlMulti::unwatch(curl_socket_t s) {
    auto it = watches_.find(s);
    if (it == watches_.end()) return;
    // curl owns the socket and closes it itself; release() also aborts the pending waits.
    it->second.descriptor->release();
    watches_.erase(it);
}

void CurlMulti::arm(curl_socket_t s, Watch& w) {
    // A wait whose completion was already queued when its watch was erased sees the token expired
    // and does nothing, even if a new watch for the same socket exists by then.
    std::weak_ptr<char> life = w.life;
    if ((w.wanted & CURL_POLL_IN) && !w.readArmed) {
        w.readArmed = true;
        w.descriptor->async_wait(asio::posix::descriptor_base::wait_read, [this, s, life](std::error_code ec) {
            if (ec == asio::error::operation_aborted || life.expired()) return;
            // A socket error reaches curl as CURL_CSELECT_ERR, so it can fail the transfer.
            ready(s, ec ? CURL_CSELECT_ERR : CURL_CSELECT_IN, true);
        });
    }
    if ((w.wanted & CURL_POLL_OUT) && !w.writeArmed) {
        w.writeArmed = true;
        w.descriptor->async_wait(asio::posix::descriptor_base::wait_write, [this, s, life](std::error_code ec) {
            if (ec == asio::error::operation_aborted || life.expired()) return;
            ready(s, ec ? CURL_CSELECT_ERR : CURL_CSELECT_OUT, false);
        });
    }
}

void CurlMulti::ready(curl_socket_t s, int flag, bool read) {
    auto it = watches_.find(s);
    if (it == watches_.end()) return;
    (read ? it->second.readArmed : it->second.writeArmed) = false;
    std::weak_ptr<char> life = it->second.life;
    act(s, flag);
    // The same watch, still wanted: wait for the next readiness.
    if (life.expired()) return;
    // act() can run socketCallback, which may erase the watch, so it is looked up again rather
    // than used through the old iterator.
    it = watches_.find(s);
    if (it != watches_.end()) arm(s, it->second);
}

void CurlMulti::act(curl_socket_t s, int flags) {
    // After shutdown a late timeout or wait finds no multi handle and does nothing.
    if (!multi_) return;
    int running = 0;
    // curl may call socketCallback, timerCallback and writeCallback from within this call.
    curl_multi_socket_action(multi_, s, flags, &running);
    finishDone();
}

void CurlMulti::finishDone() {
    std::vector<std::pair<Done, Result>> finished;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = transfers_.find(msg->easy_handle);
        if (it == transfers_.end()) continue;
        Result r;
        r.code = msg->data.result;
        curl_easy_getinfo(it->first, CURLINFO_RESPONSE_CODE, &r.status);
        r.body = std::move(it->second.body);
        // curl's own message when it wrote one into the buffer, otherwise the generic text for the
        // code.
        if (r.code != CURLE_OK) r.error = it->second.error[0] ? it->second.error : curl_easy_strerror(r.code);
        finished.emplace_back(std::move(it->second.done), std::move(r));
        removeTransfer(it);
    }
    // Listeners may start new transfers, so they run once curl is out of the picture.
    for (auto& [done, result] : finished) {
        // A transfer started with an empty callback finishes silently.
        if (!done) continue;
        try {
            done(std::move(result));
        } catch (...) {
            // The exception goes to the loop's error report, so the remaining callbacks of the
            // batch still run.
            if (loop_) loop_->reportError(std::current_exception());
        }
    }
}

}  // namespace platform
