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
#include <set>
#include <string>
#include <vector>

namespace platform {

// This process's membership of a peer group on the local network. Members announce
// themselves with beacons to the group's multicast addresses and keep one TCP link per pair
// (the member with the smaller id opens it); a member connected by such a link is a
// neighbour. Status goes out as NetStatusEvent.NET_STATUS with these codes:
// "NetGroup.Connect.Success" / "NetGroup.Connect.Failed", "NetGroup.Neighbor.Connect" /
// "NetGroup.Neighbor.Disconnect" (info.peerID), "NetGroup.SendTo.Notify" (info.message is
// the record, info.peerID its sender), and once "NetGroup.Connect.Rejected" (info.peerID the
// refusing member) when a member whose table is full turns this one away.
class NetGroup : public EventDispatcher, private GroupLink::Owner {
public:
    static constexpr double kBeaconIntervalMs = 1000;
    // A member silent for longer than this is dropped.
    static constexpr double kMemberTimeoutMs = 3500;
    static constexpr std::size_t kMaxMembers = 256;
    // A member heard of without a working link is forgotten after this, and gives way to
    // newcomers when the table is full, so forged beacons cannot keep real members out.
    static constexpr double kUnlinkedTimeoutMs = GroupLink::kHelloTimeoutMs;
    // Accepted links that have not said hello yet, in all and from one address; beyond
    // either, the oldest of the address with the most goes. Room for a wave of newcomers,
    // several of them on one host.
    static constexpr std::size_t kMaxPendingLinks = 256;
    static constexpr std::size_t kMaxPendingPerSource = 32;
    // A newcomer's beacon is answered within this, not at once, so one answer serves many.
    static constexpr double kAnswerDelayMs = 100;

    // Joins by itself; the outcome is reported on a later turn. Throws std::invalid_argument
    // when `groupspec` is not a group's text or `connection` has not connected.
    NetGroup(NetConnection& connection, const std::string& groupspec);
    ~NetGroup() override;

    // Queues `message` to every neighbour; returns "sent", or "no route" without neighbours.
    // Throws std::logic_error before the group is joined, after close() or when the group
    // does not route, std::length_error when the record exceeds the 64 MiB cap.
    std::string sendToAllNeighbors(const PropertyBag& message);
    // Queues `message` to those of the neighbours named by their peer ids; "no route" when
    // none of them is a neighbour. Throws as sendToAllNeighbors does.
    std::string sendToNeighbors(const PropertyBag& message, const std::set<std::string>& peerIDs);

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
        double since = 0;  // first heard of
    };
    struct Pending {
        std::shared_ptr<GroupLink> link;
        asio::ip::address source;
    };

    bool openSockets();
    void join();
    void accept();
    void tick();
    void sendBeacon();
    void answerBeacon();
    void refuse(std::uint64_t newcomer);
    void refusalReceived(const GroupWire::Refusal& refusal);
    // Room for one more member: false when every member has a working link.
    bool makeRoomForMember();
    void admit(asio::ip::tcp::socket socket);
    void beaconReceived(const std::uint8_t* data, std::size_t size, const asio::ip::udp::endpoint& from);
    // Each returns false when a listener closed or destroyed the group meanwhile.
    bool dropMember(std::uint64_t id);
    bool report(const std::string& code, const std::string& level, std::optional<PropertyBag> message = std::nullopt,
                std::optional<std::uint64_t> peer = std::nullopt);
    bool dispatchStatus(NetStatusEvent& e);

    void linkIdentified(GroupLink& link) override;
    void linkRecord(GroupLink& link, PropertyBag record) override;
    void linkClosed(GroupLink& link) override;

    GroupSpecifier spec_;
    GroupWire::Hello self_;
    std::optional<asio::ip::address_v4> localAddress_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<std::shared_ptr<GroupBeacon>> beacons_;
    std::map<std::uint64_t, Member> members_;
    std::vector<Pending> pending_;
    // One event for every record received while none is being handled, so its texts are
    // not made anew per record; shared, so it outlives a listener that destroys the group.
    std::shared_ptr<NetStatusEvent> recordEvent_;
    std::uint64_t recordEventPeer_ = 0;
    bool recordEventBusy_ = false;
    EventLoop::TaskId tick_ = 0;
    EventLoop::TaskId answer_ = 0;
    double nextBeacon_ = 0;
    bool joined_ = false;
    bool closed_ = false;
    bool rejected_ = false;
};

}  // namespace platform
