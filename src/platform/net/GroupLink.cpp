#include "platform/net/GroupLink.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace platform {

namespace {
// A length prefix alone never claims the whole cap: the body grows only as it arrives.
constexpr std::size_t kReadChunk = std::size_t(1) << 20;
}  // namespace

GroupLink::GroupLink(asio::ip::tcp::socket socket, Owner& owner, GroupWire::Hello self,
                     std::optional<std::uint64_t> expected)
    : socket_(std::move(socket)), owner_(&owner), self_(self), expected_(expected) {}

GroupLink::~GroupLink() {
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
    if (!ec && local) link->socket_.bind({*local, 0}, ec);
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
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    send(std::make_shared<const GroupWire::Bytes>(GroupWire::encodeHello(self_)));
    readHello();
}

void GroupLink::readHello() {
    asio::async_read(socket_, asio::buffer(hello_), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
        if (!self->owner_) return;
        if (ec) return self->fail();
        auto hello = GroupWire::decodeHello(self->hello_.data(), self->hello_.size());
        if (!hello || hello->digest != self->self_.digest || hello->member == self->self_.member ||
            (self->expected_ && hello->member != *self->expected_))
            return self->fail();
        self->identified_ = true;
        self->peer_ = hello->member;
        EventLoop::current().clearTimeout(self->timeout_);
        self->timeout_ = 0;
        self->owner_->linkIdentified(*self);
        if (self->owner_) self->readLength();
    });
}

void GroupLink::readLength() {
    asio::async_read(socket_, asio::buffer(length_), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
        if (!self->owner_) return;
        if (ec) return self->fail();
        auto size = GroupWire::decodeLength(self->length_.data());
        if (!size) return self->fail();
        self->bodySize_ = *size;
        self->received_ = 0;
        self->readBody();
    });
}

void GroupLink::readBody() {
    std::size_t chunk = std::min(kReadChunk, bodySize_ - received_);
    // Once a first chunk has arrived the sender is really sending: room for the rest at once.
    if (received_ == kReadChunk) body_.reserve(bodySize_);
    if (body_.size() < received_ + chunk) body_.resize(received_ + chunk);
    asio::async_read(socket_, asio::buffer(body_.data() + received_, chunk),
                     [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                         if (!self->owner_) return;
                         if (ec) return self->fail();
                         self->received_ += n;
                         if (self->received_ < self->bodySize_) return self->readBody();
                         self->deliver();
                     });
}

void GroupLink::deliver() {
    auto record = GroupWire::decodeRecord(body_.data(), bodySize_);
    // Large bodies give their memory back at once; small ones keep the buffer for the next.
    if (body_.capacity() > kReadChunk)
        body_ = {};
    else
        body_.clear();
    if (!record) return fail();
    owner_->linkRecord(*this, std::move(*record));
    if (owner_) readLength();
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
    queue_.push_back(std::move(frame));
    if (queue_.size() == 1) write();
}

void GroupLink::write() {
    asio::async_write(socket_, asio::buffer(*queue_.front()),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          if (!self->owner_) return;
                          if (ec) return self->fail();
                          self->queuedBytes_ -= self->queue_.front()->size();
                          self->queue_.pop_front();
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
    if (timeout_) EventLoop::current().clearTimeout(timeout_);
    timeout_ = 0;
    asio::error_code ec;
    socket_.close(ec);
}

}  // namespace platform
