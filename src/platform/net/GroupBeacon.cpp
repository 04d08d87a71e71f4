#include "platform/net/GroupBeacon.h"

#include <asio/ip/multicast.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <system_error>

namespace platform {

namespace {
constexpr int kReceiveBufferBytes = 1 << 20;

// Lets several members, in one process or many, share the group's port.
void allowSharedPort(asio::ip::udp::socket& s) {
    s.set_option(asio::ip::udp::socket::reuse_address(true));
#ifdef SO_REUSEPORT
    int on = 1;
    if (setsockopt(s.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        throw std::system_error(errno, std::generic_category(), "SO_REUSEPORT");
#endif
}
}  // namespace

GroupBeacon::GroupBeacon(asio::io_context& io, const asio::ip::udp::endpoint& group) : group_(group), receiver_(io) {}

std::shared_ptr<GroupBeacon> GroupBeacon::open(asio::io_context& io, const asio::ip::udp::endpoint& group,
                                               const std::vector<asio::ip::address_v4>& interfaces) {
    std::shared_ptr<GroupBeacon> beacon(new GroupBeacon(io, group));
    auto& r = beacon->receiver_;
    r.open(asio::ip::udp::v4());
    allowSharedPort(r);
#ifdef IP_MULTICAST_ALL
    // Otherwise Linux hands this socket every group joined anywhere on the machine.
    int off = 0;
    if (setsockopt(r.native_handle(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0)
        throw std::system_error(errno, std::generic_category(), "IP_MULTICAST_ALL");
#endif
    // Bound to the group address, the socket takes datagrams for this group only.
    r.bind(group);
    // What has queued behind a wakeup is taken without blocking (see receive()).
    r.non_blocking(true);
    // Room for a burst: a wave of newcomers is answered by every member within moments.
    // Best effort; the system may cap it.
    asio::error_code ignored;
    r.set_option(asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ignored);

    std::error_code lastError;
    for (const auto& iface : interfaces) {
        asio::error_code ec;
        r.set_option(asio::ip::multicast::join_group(group.address().to_v4(), iface), ec);
        asio::ip::udp::socket s(io);
        if (!ec) s.open(asio::ip::udp::v4(), ec);
        if (!ec) s.bind({iface, 0}, ec);
        if (!ec) s.set_option(asio::ip::multicast::outbound_interface(iface), ec);
        if (!ec) s.set_option(asio::ip::multicast::enable_loopback(true), ec);
        if (!ec) s.set_option(asio::ip::multicast::hops(1), ec);
        if (!ec) s.non_blocking(true, ec);
        if (ec) {
            lastError = ec;
            continue;
        }
        beacon->senders_.push_back(std::move(s));
    }
    if (beacon->senders_.empty()) throw std::system_error(lastError, "joining " + group.address().to_string());
    return beacon;
}

void GroupBeacon::start(Handler handler) {
    handler_ = std::move(handler);
    receive();
}

void GroupBeacon::send(const std::vector<std::uint8_t>& datagram) {
    for (auto& s : senders_) {
        asio::error_code ec;
        s.send_to(asio::buffer(datagram), group_, 0, ec);
    }
}

void GroupBeacon::close() {
    handler_ = nullptr;
    asio::error_code ec;
    receiver_.close(ec);
    for (auto& s : senders_) s.close(ec);
}

void GroupBeacon::receive() {
    receiver_.async_receive_from(asio::buffer(buffer_), from_,
                                 [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                     if (!self->handler_) return;
                                     // A datagram error concerns that datagram only; keep listening.
                                     if (!ec) self->deliver(n);
                                     // A few more that have queued are taken now: one datagram
                                     // per turn of the loop falls behind a flood while every
                                     // link reads its share, and a newcomer's beacon would wait
                                     // behind it.
                                     for (int i = 0; i < kDrainPerTurn && self->handler_; ++i) {
                                         asio::error_code again;
                                         std::size_t more = self->receiver_.receive_from(asio::buffer(self->buffer_),
                                                                                         self->from_, 0, again);
                                         if (again == asio::error::would_block || again == asio::error::try_again) break;
                                         if (!again) self->deliver(more);
                                     }
                                     if (self->handler_) self->receive();
                                 });
}

void GroupBeacon::deliver(std::size_t n) {
    // A copy: the handler may close this beacon while it runs.
    Handler handler = handler_;
    handler(buffer_.data(), n, from_);
}

}  // namespace platform
