/*
 * Keeps one chosen interface address for the whole process and turns it, or the machine's own IPv4
 * interfaces, into the list of addresses that groups use. setInterfaceAddress validates and stores
 * the text, interfaces() reads it back, and isLocalAddress checks a single address by trying to
 * bind a socket to it.
 */
#include "platform/net/NetworkSettings.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {
// A function-local static, so the address exists before any other static code first calls in here.
std::string& chosenAddress() {
    static std::string address;
    return address;
}
}  // namespace

void NetworkSettings::setInterfaceAddress(const std::string& address) {
    if (!address.empty()) {
        asio::error_code ec;
        auto parsed = asio::ip::make_address_v4(address, ec);
        if (ec || parsed.is_unspecified() || parsed.is_multicast() || parsed == asio::ip::address_v4::broadcast())
            throw std::invalid_argument("not a local IPv4 address: " + address);
    }
    chosenAddress() = address;
}

const std::string& NetworkSettings::interfaceAddress() { return chosenAddress(); }

bool NetworkSettings::isLocalAddress(const asio::ip::address_v4& address) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    // Port 0 lets the system pick any free port, so bind fails only when the address does not
    // belong to this machine.
    at.sin_addr.s_addr = htonl(address.to_uint());
    bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    ::close(fd);
    return bound;
}

std::vector<asio::ip::address_v4> NetworkSettings::interfaces() {
    // This parse cannot fail, because setInterfaceAddress stores only text that parsed or the
    // empty string.
    if (!chosenAddress().empty()) return {asio::ip::make_address_v4(chosenAddress())};

    std::vector<asio::ip::address_v4> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            unsigned flags = i->ifa_flags;
            // Skips interfaces that are down, cannot multicast or are loopback.
            if (!(flags & IFF_UP) || !(flags & IFF_MULTICAST) || (flags & IFF_LOOPBACK)) continue;
            auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            asio::ip::address_v4 a(ntohl(in->sin_addr.s_addr));
            // An interface can be listed more than once with the same address; each address is
            // kept once.
            if (std::find(found.begin(), found.end(), a) == found.end()) found.push_back(a);
        }
        freeifaddrs(list);
    }
    // Loopback is the fallback, so callers always get at least one address.
    if (found.empty()) found.push_back(asio::ip::address_v4::loopback());
    return found;
}

}  // namespace platform
