#pragma once

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Names a peer group: its name and options are its identity, its IP multicast addresses
// are where members announce themselves. The text form is what a NetGroup joins with.
class GroupSpecifier {
public:
    explicit GroupSpecifier(std::string name);

    const std::string& name() const { return name_; }

    bool postingEnabled() const { return posting_; }
    void setPostingEnabled(bool on) { posting_ = on; }
    bool routingEnabled() const { return routing_; }
    void setRoutingEnabled(bool on) { routing_ = on; }
    bool objectReplicationEnabled() const { return replication_; }
    void setObjectReplicationEnabled(bool on) { replication_ = on; }
    bool ipMulticastMemberUpdatesEnabled() const { return multicastUpdates_; }
    void setIpMulticastMemberUpdatesEnabled(bool on) { multicastUpdates_ = on; }

    // "a.b.c.d:port" with an IPv4 multicast address; throws std::invalid_argument otherwise.
    void addIPMulticastAddress(const std::string& address);
    const std::vector<asio::ip::udp::endpoint>& ipMulticastAddresses() const { return addresses_; }

    // The group, its options and its addresses as one text; there are no authorizations.
    std::string groupspecWithoutAuthorizations() const;
    // Reads that text back; throws std::invalid_argument when it is not one.
    static GroupSpecifier fromGroupspec(const std::string& text);

    // Identifies the group (name and options, not the addresses) in beacons and link hellos.
    std::uint64_t digest() const;

private:
    std::string identity() const;

    std::string name_;
    bool posting_ = false;
    bool routing_ = false;
    bool replication_ = false;
    bool multicastUpdates_ = false;
    std::vector<asio::ip::udp::endpoint> addresses_;
};

}  // namespace platform
