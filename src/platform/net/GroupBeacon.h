#pragma once

#include <asio/ip/udp.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The multicast side of a group on one address and port: receives what arrives for that
// group only, and sends out of every chosen interface with loopback on, so members on the
// same machine hear each other too.
class GroupBeacon : public std::enable_shared_from_this<GroupBeacon> {
public:
    using Handler = std::function<void(const std::uint8_t* data, std::size_t size, const asio::ip::udp::endpoint& from)>;

    // Throws std::system_error when the group cannot be joined on any of the interfaces.
    static std::shared_ptr<GroupBeacon> open(asio::io_context& io, const asio::ip::udp::endpoint& group,
                                             const std::vector<asio::ip::address_v4>& interfaces);

    GroupBeacon(const GroupBeacon&) = delete;
    GroupBeacon& operator=(const GroupBeacon&) = delete;

    void start(Handler handler);
    // Best effort, as datagrams are: a failing interface does not stop the others.
    void send(const std::vector<std::uint8_t>& datagram);
    void close();

private:
    GroupBeacon(asio::io_context& io, const asio::ip::udp::endpoint& group);
    void receive();
    // Hands the datagram of `n` bytes in buffer_ to the handler.
    void deliver(std::size_t n);

    // Datagrams taken at once after a wakeup, beyond the first. Enough to keep up with a
    // flood while large bodies stream in; few enough that a whole party's beacons, heard
    // at once, still open their links spread over several turns.
    static constexpr int kDrainPerTurn = 8;

    asio::ip::udp::endpoint group_;
    asio::ip::udp::socket receiver_;
    std::vector<asio::ip::udp::socket> senders_;
    Handler handler_;
    std::array<std::uint8_t, 512> buffer_{};
    asio::ip::udp::endpoint from_;
};

}  // namespace platform
