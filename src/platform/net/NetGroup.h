#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/net/GroupBeacon.h"
#include "platform/net/GroupLink.h"
#include "platform/net/GroupRecordWindow.h"
#include "platform/net/GroupSpecifier.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetStatusEvent.h"

#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <deque>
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
// the record, info.peerID its sender, info.viaPeerID the neighbour that passed it on), and once "NetGroup.Connect.Rejected" (info.peerID the
// refusing member) when a member whose table is full turns this one away.
//
// A neighbour stays as long as its link works: the link carries records or keep-alives, and
// a link that closes or falls silent drops the neighbour. Beacons only find members, so a
// member beacons every second while it joins or has no neighbour, and seldom once linked;
// a party of hundreds then sends about fifty beacons a second rather than one per member
// and second, each of which every member receives.
class NetGroup : public EventDispatcher, private GroupLink::Owner {
public:
    static constexpr double kBeaconIntervalMs = 1000;
    static constexpr double kLinkedBeaconIntervalMs = 5000;
    // How long after joining a member keeps beaconing at the fast rate, so those that missed
    // its first beacons still find it.
    static constexpr double kJoiningMs = 5000;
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
    static constexpr std::size_t kRelayFanOut = 3;
    // A record handed to a neighbour to pass on is handed out again, along the tree, when
    // that neighbour leaves within this time; members that had it already drop the copy.
    static constexpr double kHandOverMs = 3000;
    // The most such records kept, in number and in bytes.
    static constexpr std::size_t kMaxHandedOver = 64;
    static constexpr std::size_t kMaxHandedOverBytes = std::size_t(128) << 20;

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
    // Queues `message` for every member, passed on by the members so that its bytes leave
    // this one at most kRelayFanOut times: to `hubs` (neighbours that hand such records to
    // all their neighbours, as the server does) when there are no more than kRelayFanOut of
    // them, else along a tree (up to kRelayFanOut neighbours, each with an equal share of the
    // others to pass it on to in the same way). Every member reports it once. Returns and
    // throws as sendToAllNeighbors does.
    std::string sendToGroup(const PropertyBag& message, const std::set<std::string>& hubs = {});
    // A hub sends its own records for everybody straight to every neighbour, and passes on
    // to all of them those that come straight from their sender and ask for it.
    void setHub(bool hub) { hub_ = hub; }
    // Record bytes queued on this member's links so far, its own and those passed on.
    std::uint64_t bytesSent() const { return bytesSent_; }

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
        std::shared_ptr<GroupLink> link;
        bool neighbour = false;
        double since = 0;  // first heard of
    };
    struct HandedOver {
        std::uint64_t neighbour;
        GroupWire::Relay share;
        GroupWire::Frame frame;
        double at;
    };
    struct Pending {
        std::shared_ptr<GroupLink> link;
        asio::ip::address source;
    };

    bool openSockets();
    void join();
    void accept();
    void tick();
    // Past joining and linked: beacons seldom, and answers newcomers.
    bool settled() const;
    // Keeps the neighbours' links alive; false when a listener closed or destroyed the group.
    bool tendLinks();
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
                std::optional<std::uint64_t> peer = std::nullopt, std::optional<std::uint64_t> via = std::nullopt);
    void checkRouting() const;
    void send(GroupLink& link, const GroupWire::Frame& frame);
    void handOver(std::uint64_t neighbour, const GroupWire::Relay& relay, const GroupWire::Frame& frame);
    void passOn(const GroupWire::Relay& relay, const GroupWire::Frame& frame);
    void relayed(std::uint64_t from, PropertyBag record, GroupWire::Relay relay);
    void handOverAgain(std::uint64_t lost);
    // Lets go of records handed over too long ago, or beyond the bounds.
    void forgetHandedOver();
    bool dispatchStatus(NetStatusEvent& e);

    void linkIdentified(GroupLink& link) override;
    void linkRecord(GroupLink& link, PropertyBag record, std::optional<GroupWire::Relay> relay) override;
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
    double joinedAt_ = 0;
    std::optional<double> lastBeacon_;
    bool joined_ = false;
    bool closed_ = false;
    bool rejected_ = false;
    bool hub_ = false;
    GroupRecordWindow seen_;
    std::deque<HandedOver> handedOver_;
    std::size_t handedOverBytes_ = 0;
    std::uint64_t bytesSent_ = 0;
};

}  // namespace platform
