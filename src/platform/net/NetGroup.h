#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/net/GroupBeacon.h"
#include "platform/net/GroupLink.h"
#include "platform/net/GroupSpecifier.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetStatusEvent.h"

#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// This process's membership of a peer group on the local network. Members announce
// themselves with beacons to the group's multicast addresses and keep one TCP link per pair
// (the member with the smaller id opens it); a member connected by such a link is a
// neighbour. Status goes out as NetStatusEvent.NET_STATUS with these codes:
// "NetGroup.Connect.Success" / "NetGroup.Connect.Failed", "NetGroup.Neighbor.Connect" /
// "NetGroup.Neighbor.Disconnect" (info.peerID), "NetGroup.SendTo.Notify" (info.message is
// the record, info.peerID its sender).
class NetGroup : public EventDispatcher, private GroupLink::Owner {
public:
    static constexpr double kBeaconIntervalMs = 1000;
    // A member silent for longer than this is dropped.
    static constexpr double kMemberTimeoutMs = 3500;
    static constexpr std::size_t kMaxMembers = 256;
    // Accepted links that have not said hello yet.
    static constexpr std::size_t kMaxPendingLinks = 64;

    // Joins by itself; the outcome is reported on a later turn. Throws std::invalid_argument
    // when `groupspec` is not a group's text or `connection` has not connected.
    NetGroup(NetConnection& connection, const std::string& groupspec);
    ~NetGroup() override;

    // Queues `message` to every neighbour; returns "sent", or "no route" without neighbours.
    // Throws std::logic_error before the group is joined, after close() or when the group
    // does not route, std::length_error when the record exceeds the 64 MiB cap.
    std::string sendToAllNeighbors(const PropertyBag& message);

    bool joined() const { return joined_ && !closed_; }
    std::size_t neighborCount() const;
    // This member's id, as other members see it in info.peerID.
    std::string localPeerID() const;
    // The port where this member accepts links.
    std::uint16_t localPort() const;

    // Leaves the group: links, beacons and timers stop, with no further events.
    void close();

private:
    struct Member {
        double lastSeen = 0;
        std::shared_ptr<GroupLink> link;
        bool neighbour = false;
    };

    bool openSockets();
    void join();
    void accept();
    void tick();
    void sendBeacon();
    void beaconReceived(const std::uint8_t* data, std::size_t size, const asio::ip::udp::endpoint& from);
    // Each returns false when a listener closed or destroyed the group meanwhile.
    bool dropMember(std::uint64_t id);
    bool report(const std::string& code, const std::string& level, std::optional<PropertyBag> message = std::nullopt,
                std::optional<std::uint64_t> peer = std::nullopt);

    void linkIdentified(GroupLink& link) override;
    void linkRecord(GroupLink& link, PropertyBag record) override;
    void linkClosed(GroupLink& link) override;

    GroupSpecifier spec_;
    GroupWire::Hello self_;
    std::optional<asio::ip::address_v4> localAddress_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<std::shared_ptr<GroupBeacon>> beacons_;
    std::map<std::uint64_t, Member> members_;
    std::vector<std::shared_ptr<GroupLink>> pending_;
    EventLoop::TaskId tick_ = 0;
    double nextBeacon_ = 0;
    bool joined_ = false;
    bool closed_ = false;
};

}  // namespace platform
