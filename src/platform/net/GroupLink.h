#pragma once

#include "platform/core/EventLoop.h"
#include "platform/net/GroupWire.h"

#include <asio/ip/tcp.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace platform {

// One TCP link between two members of a group. Both ends open with a hello naming their
// group and member; records follow as frames. Outgoing frames queue and are written in
// turn, so a slow peer holds up only its own link. Any fault closes the link and tells
// the owner once.
class GroupLink : public std::enable_shared_from_this<GroupLink> {
public:
    class Owner {
    public:
        // The peer's hello arrived and names the group; peer() is valid from now on.
        virtual void linkIdentified(GroupLink& link) = 0;
        virtual void linkRecord(GroupLink& link, PropertyBag record) = 0;
        // The link broke or the peer misbehaved; the link is closed already.
        virtual void linkClosed(GroupLink& link) = 0;

    protected:
        ~Owner() = default;
    };

    static constexpr double kHelloTimeoutMs = 5000;
    // A peer that falls further behind than this is cut off rather than buffered for.
    static constexpr std::size_t kMaxQueuedBytes = 4 * GroupWire::kMaxRecordBytes;

    // A link the peer opened; its hello says who it is.
    static std::shared_ptr<GroupLink> accepted(asio::ip::tcp::socket socket, Owner& owner, GroupWire::Hello self);
    // A link to the member `expected`, whose hello must name it; `local` pins the interface.
    static std::shared_ptr<GroupLink> connect(asio::io_context& io, const asio::ip::tcp::endpoint& remote,
                                              std::optional<asio::ip::address_v4> local, Owner& owner,
                                              GroupWire::Hello self, std::uint64_t expected);

    GroupLink(const GroupLink&) = delete;
    GroupLink& operator=(const GroupLink&) = delete;
    ~GroupLink();

    // Valid once the owner heard linkIdentified.
    std::uint64_t peer() const { return peer_; }

    void send(GroupWire::Frame frame);
    // Closes without telling the owner.
    void close();

private:
    GroupLink(asio::ip::tcp::socket socket, Owner& owner, GroupWire::Hello self, std::optional<std::uint64_t> expected);

    void armTimeout();
    void start();
    void readHello();
    void readLength();
    void readBody();
    void deliver();
    void write();
    void fail();
    void shutdown();

    asio::ip::tcp::socket socket_;
    Owner* owner_;
    GroupWire::Hello self_;
    std::optional<std::uint64_t> expected_;
    bool identified_ = false;
    std::uint64_t peer_ = 0;
    EventLoop::TaskId timeout_ = 0;

    std::array<std::uint8_t, GroupWire::kHelloBytes> hello_{};
    std::array<std::uint8_t, GroupWire::kLengthBytes> length_{};
    GroupWire::Bytes body_;
    std::size_t bodySize_ = 0;
    std::size_t received_ = 0;

    std::deque<GroupWire::Frame> queue_;
    std::size_t queuedBytes_ = 0;
};

}  // namespace platform
