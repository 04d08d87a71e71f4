#pragma once

#include <asio/ip/address_v4.hpp>

#include <string>
#include <vector>

namespace platform {

// Which local IPv4 addresses peer groups use for their beacons and links. Empty (the default)
// means every LAN interface; "127.0.0.1" keeps all group traffic on this machine.
class NetworkSettings {
public:
    // Throws std::invalid_argument unless `address` is empty or a unicast IPv4 address.
    static void setInterfaceAddress(const std::string& address);
    static const std::string& interfaceAddress();
    // Whether this machine can send from `address` (a socket can be bound to it).
    static bool isLocalAddress(const asio::ip::address_v4& address);

    // The chosen address, or the LAN interfaces that are up and can multicast, or the
    // loopback address when there are none.
    static std::vector<asio::ip::address_v4> interfaces();
};

}  // namespace platform
