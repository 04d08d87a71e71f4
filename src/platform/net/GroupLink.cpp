#include "platform/net/GroupLink.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
// The most one read takes into a large body.
constexpr std::size_t kReadChunk = std::size_t(1) << 20;
// One gathered write takes at most this much of the queue (a larger frame goes alone).
constexpr std::size_t kMaxWriteBytes = std::size_t(4) << 20;
constexpr std::size_t kMaxWritePieces = 256;
// Frames of one piece up to this size are copied into batches of kBatchBytes (a larger
// frame starts one of its own). Written batches are kept for reuse, up to kSpareBatches
// for all links of a thread: a burst then writes into memory that is already there.
constexpr std::size_t kBatchFrameBytes = std::size_t(64) << 10;
constexpr std::size_t kBatchBytes = std::size_t(64) << 10;
constexpr std::size_t kSpareBatches = 32;
// Hellos, prefixes and records handled per turn of the loop.
constexpr std::size_t kMaxStepsPerTurn = 128;

// The links holding unfinished large bodies, and those bodies' bytes; one thread only.
std::vector<GroupLink*> g_charged;
std::size_t g_arriving = 0;
thread_local std::vector<std::vector<std::uint8_t>> g_spareBatches;

std::vector<std::uint8_t> newBatch() {
    if (g_spareBatches.empty()) {
        std::vector<std::uint8_t> batch;
        batch.reserve(kBatchBytes);
        return batch;
    }
    auto batch = std::move(g_spareBatches.back());
    g_spareBatches.pop_back();
    return batch;
}

void keepBatch(std::vector<std::uint8_t>& batch) {
    if (batch.capacity() != kBatchBytes || g_spareBatches.size() == kSpareBatches) return;
    batch.clear();
    g_spareBatches.push_back(std::move(batch));
}
}  // namespace

GroupLink::GroupLink(asio::ip::tcp::socket socket, Owner& owner, GroupWire::Hello self,
                     std::optional<std::uint64_t> expected)
    : socket_(std::move(socket)), owner_(&owner), self_(self), expected_(expected) {
    heardAt_ = sentAt_ = EventLoop::current().now();
}

GroupLink::~GroupLink() {
    release();
    if (timeout_)
        if (auto* loop = EventLoop::currentOrNull()) loop->clearTimeout(timeout_);
}

std::shared_ptr<GroupLink> GroupLink::accepted(asio::ip::tcp::socket socket, Owner& owner, GroupWire::Hello self) {
    std::shared_ptr<GroupLink> link(new GroupLink(std::move(socket), owner, self, std::nullopt));
    link->armTimeout();
    link->start();
    return link;
}

std::shared_ptr<GroupLink> GroupLink::connect(asio::io_context& io, const asio::ip::tcp::endpoint& remote,
                                              std::optional<asio::ip::address_v4> local, Owner& owner,
                                              GroupWire::Hello self, std::uint64_t expected) {
    std::shared_ptr<GroupLink> link(new GroupLink(asio::ip::tcp::socket(io), owner, self, expected));
    link->armTimeout();
    asio::error_code ec;
    link->socket_.open(asio::ip::tcp::v4(), ec);
    if (!ec && local) {
#ifdef IP_BIND_ADDRESS_NO_PORT
        // The port is picked when connecting: a bind to port 0 searches the address's bound
        // ports, which grows slow with the thousands of links a large party has on one host.
        int on = 1;
        setsockopt(link->socket_.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
#endif
        link->socket_.bind({*local, 0}, ec);
    }
    if (ec) {
        // Reported on a later turn: the owner is still busy creating this link.
        asio::post(io, [link] { link->fail(); });
        return link;
    }
    link->socket_.async_connect(remote, [link](const asio::error_code& err) {
        if (!link->owner_) return;
        if (err) return link->fail();
        link->start();
    });
    return link;
}

void GroupLink::armTimeout() {
    std::weak_ptr<GroupLink> weak = shared_from_this();
    timeout_ = EventLoop::current().setTimeout(
        [weak] {
            auto link = weak.lock();
            if (!link) return;
            link->timeout_ = 0;
            if (!link->identified_) link->fail();
        },
        kHelloTimeoutMs);
}

void GroupLink::start() {
    asio::error_code ec;
    // Small records go out at once instead of waiting for the last one's acknowledgement.
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    send(GroupWire::helloFrame(self_));
    read();
}

void GroupLink::read() {
    if (large_) {
        auto [at, n] = large_->space(kReadChunk);
        socket_.async_read_some(asio::buffer(at, n), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            if (!self->owner_) return;
            if (ec) return self->fail();
            self->heardAt_ = EventLoop::current().now();
            if (self->largeArrived(nullptr, n)) self->read();
        });
        return;
    }
    makeRoom();
    socket_.async_read_some(asio::buffer(in_.get() + inEnd_, inCapacity_ - inEnd_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                if (!self->owner_) return;
                                if (ec) return self->fail();
                                self->received(n);
                            });
}

void GroupLink::received(std::size_t n) {
    heardAt_ = EventLoop::current().now();
    // A read that filled the buffer means a stream of records: take more at a time.
    if (inEnd_ + n == inCapacity_) wanted_ = std::min(2 * inCapacity_, kInlineBytes);
    inEnd_ += n;
    if (parse()) read();
}

void GroupLink::makeRoom() {
    const std::size_t held = inEnd_ - inBegin_;
    // A body read whole must fit from its first byte on; otherwise any prefix fits.
    const std::size_t need = std::max(bodySize_.value_or(GroupWire::kHelloBytes), wanted_);
    if (inCapacity_ < need) {
        // Address space: pages are touched only as bytes arrive.
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[need]);
        if (held) std::memcpy(bigger.get(), in_.get() + inBegin_, held);
        in_ = std::move(bigger);
        inCapacity_ = need;
    } else if (inCapacity_ - inBegin_ < need || inEnd_ == inCapacity_) {
        if (held) std::memmove(in_.get(), in_.get() + inBegin_, held);
    } else {
        return;
    }
    inBegin_ = 0;
    inEnd_ = held;
}

bool GroupLink::parse() {
    for (std::size_t steps = 0;; ++steps) {
        if (steps == kMaxStepsPerTurn) {
            // The rest on a later turn, so a peer that sends without pause cannot keep the
            // loop from other links and timers.
            asio::post(socket_.get_executor(), [self = shared_from_this()] {
                if (self->owner_ && self->parse()) self->read();
            });
            return false;
        }
        const std::uint8_t* at = in_.get() + inBegin_;
        const std::size_t held = inEnd_ - inBegin_;
        if (!identified_) {
            if (held < GroupWire::kHelloBytes) return true;
            inBegin_ += GroupWire::kHelloBytes;
            if (!hello(at)) return false;
            continue;
        }
        if (!bodySize_) {
            if (held < GroupWire::kLengthBytes) return true;
            if (auto header = GroupWire::decodeRelayLength(at)) {
                // One header per record, and only in front of one.
                if (*header > GroupWire::kMaxRelayBytes || relay_) {
                    fail();
                    return false;
                }
                if (held < GroupWire::kLengthBytes + *header) return true;
                auto relay = GroupWire::decodeRelay(at + GroupWire::kLengthBytes, *header);
                if (!relay) {
                    fail();
                    return false;
                }
                inBegin_ += GroupWire::kLengthBytes + *header;
                relay_ = std::move(relay);
                continue;
            }
            auto size = GroupWire::decodeLength(at);
            if (!size) {
                fail();
                return false;
            }
            inBegin_ += GroupWire::kLengthBytes;
            // A keep-alive: its arrival is all it says. A relay header belongs to a record.
            if (*size == 0) {
                if (!relay_) continue;
                fail();
                return false;
            }
            bodySize_ = *size;
            if (*size > kInlineBytes) {
                large_ = std::make_unique<GroupBody>(*size);
                // What of the body came with the prefix moves over; the rest is read into it.
                std::size_t part = std::min(held - GroupWire::kLengthBytes, *size);
                inBegin_ += part;
                if (!largeArrived(at + GroupWire::kLengthBytes, part)) return false;
                // Unfinished, it has taken every byte there was.
                if (large_) return true;
            }
            continue;
        }
        if (held < *bodySize_) return true;
        auto record = GroupWire::decodeRecord(at, *bodySize_);
        inBegin_ += *bodySize_;
        if (!deliver(std::move(record))) return false;
    }
}

bool GroupLink::hello(const std::uint8_t* data) {
    auto hello = GroupWire::decodeHello(data, GroupWire::kHelloBytes);
    if (!hello || hello->digest != self_.digest || hello->member == self_.member ||
        (expected_ && hello->member != *expected_)) {
        fail();
        return false;
    }
    identified_ = true;
    peer_ = hello->member;
    EventLoop::current().clearTimeout(timeout_);
    timeout_ = 0;
    owner_->linkIdentified(*this);
    return owner_ != nullptr;
}

bool GroupLink::largeArrived(const std::uint8_t* copyFrom, std::size_t n) {
    // With copyFrom, the bytes are in the link's buffer still; otherwise they were read in place.
    std::size_t done = 0;
    do {
        std::size_t step = n - done;
        if (copyFrom) {
            auto [to, room] = large_->space(step);
            step = room;
            std::memcpy(to, copyFrom + done, step);
        }
        if (!large_->arrived(step)) {
            fail();
            return false;
        }
        if (!charge(step)) return false;
        done += step;
    } while (done < n);
    if (!large_->complete()) return true;
    auto record = large_->record();
    large_.reset();
    release();
    return deliver(std::move(record));
}

bool GroupLink::deliver(std::optional<PropertyBag> record) {
    bodySize_.reset();
    if (!record) {
        fail();
        return false;
    }
    auto relay = std::move(relay_);
    relay_.reset();
    owner_->linkRecord(*this, std::move(*record), std::move(relay));
    return owner_ != nullptr;
}

bool GroupLink::charge(std::size_t n) {
    if (n == 0) return true;
    if (charged_ == 0) g_charged.push_back(this);
    charged_ += n;
    g_arriving += n;
    while (g_arriving > kBodyBudget) {
        auto largest = *std::max_element(g_charged.begin(), g_charged.end(),
                                         [](const GroupLink* a, const GroupLink* b) { return a->charged_ < b->charged_; });
        // Its owner may close other links, this one included, while it hears of the loss.
        auto keep = largest->shared_from_this();
        largest->fail();
        if (!owner_) return false;
    }
    return true;
}

void GroupLink::release() {
    if (charged_ == 0) return;
    g_arriving -= charged_;
    charged_ = 0;
    g_charged.erase(std::find(g_charged.begin(), g_charged.end(), this));
}

void GroupLink::send(GroupWire::Frame frame) {
    if (!owner_) return;
    if (queuedBytes_ + frame->size() > kMaxQueuedBytes) {
        // The pending write fails with the socket and reports the loss to the owner.
        asio::error_code ec;
        socket_.close(ec);
        return;
    }
    queuedBytes_ += frame->size();
    sentAt_ = EventLoop::current().now();
    const auto& pieces = frame->pieces();
    if (pieces.size() == 1 && frame->size() <= kBatchFrameBytes) {
        // Behind the last batch, unless that one is in the write under way or full.
        if (queue_.size() <= writing_ || queue_.back().frame ||
            queue_.back().batch.size() + frame->size() > kBatchBytes) {
            queue_.push_back({nullptr, newBatch()});
        }
        auto& batch = queue_.back().batch;
        batch.insert(batch.end(), pieces.front().data, pieces.front().data + pieces.front().size);
    } else {
        queue_.push_back({std::move(frame), {}});
    }
    if (writing_ == 0) write();
}

void GroupLink::tend() {
    if (!owner_ || !identified_) return;
    const double now = EventLoop::current().now();
    if (now - heardAt_ > kIdleTimeoutMs) return fail();
    // While frames are queued the peer hears those.
    if (queue_.empty() && now - sentAt_ >= kKeepAliveMs) send(GroupWire::keepAliveFrame());
}

void GroupLink::write() {
    gather_.clear();
    std::size_t bytes = 0;
    writing_ = 0;
    for (const auto& out : queue_) {
        const std::size_t size = out.frame ? out.frame->size() : out.batch.size();
        const std::size_t pieces = out.frame ? out.frame->pieces().size() : 1;
        if (writing_ > 0 && (bytes + size > kMaxWriteBytes || gather_.size() + pieces > kMaxWritePieces)) break;
        if (out.frame)
            for (const auto& piece : out.frame->pieces()) gather_.emplace_back(piece.data, piece.size);
        else
            gather_.emplace_back(out.batch.data(), out.batch.size());
        bytes += size;
        ++writing_;
    }
    asio::async_write(socket_, gather_, [self = shared_from_this()](const asio::error_code& ec, std::size_t written) {
        if (!self->owner_) return;
        if (ec) return self->fail();
        self->queuedBytes_ -= written;
        for (; self->writing_ > 0; --self->writing_) {
            keepBatch(self->queue_.front().batch);
            self->queue_.pop_front();
        }
        if (!self->queue_.empty()) self->write();
    });
}

void GroupLink::fail() {
    if (!owner_) return;
    Owner* owner = owner_;
    shutdown();
    owner->linkClosed(*this);
}

void GroupLink::close() { shutdown(); }

void GroupLink::shutdown() {
    owner_ = nullptr;
    release();
    large_.reset();
    if (timeout_) EventLoop::current().clearTimeout(timeout_);
    timeout_ = 0;
    asio::error_code ec;
    socket_.close(ec);
}

}  // namespace platform
