#include "platform/net/NetGroup.h"

#include "platform/net/NetworkSettings.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace platform {

namespace {
// Beacons, member expiry and the links' keep-alives all run off this tick.
constexpr double kTickMs = 250;

// Member ids, and ids of records for everybody: unguessable, so that nobody can take up a
// record's id before it is sent.
std::uint64_t randomId() {
    std::random_device rd;
    return (std::uint64_t(rd()) << 32) | rd();
}

// Sixteen lower-case hex digits; written for every record received, so without printf.
std::string peerIDText(std::uint64_t id) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, id >>= 4) text[std::size_t(i)] = digits[id & 0xf];
    return text;
}
}  // namespace

NetGroup::NetGroup(NetConnection& connection, const std::string& groupspec)
    : spec_(GroupSpecifier::fromGroupspec(groupspec)),
      self_{spec_.digest(), randomId()},
      acceptor_(EventLoop::current().io()) {
    if (!connection.connected()) throw std::invalid_argument("NetConnection is not connected");
    bool opened = openSockets();
    std::weak_ptr<void> life = lifeToken();
    EventLoop::current().post([this, life, opened] {
        if (life.expired() || closed_) return;
        if (opened)
            join();
        else
            report("NetGroup.Connect.Failed", "error");
    });
}

NetGroup::~NetGroup() { close(); }

bool NetGroup::openSockets() {
    auto& io = EventLoop::current().io();
    auto interfaces = NetworkSettings::interfaces();
    // With one chosen interface, links are pinned to it as the beacons are.
    if (interfaces.size() == 1) localAddress_ = interfaces.front();
    try {
        asio::ip::tcp::endpoint listenAt(localAddress_ ? asio::ip::address(*localAddress_) : asio::ip::address_v4::any(), 0);
        acceptor_.open(asio::ip::tcp::v4());
        acceptor_.bind(listenAt);
        acceptor_.listen();
        for (const auto& address : spec_.ipMulticastAddresses())
            beacons_.push_back(GroupBeacon::open(io, address, interfaces));
    } catch (const std::system_error&) {
        asio::error_code ignored;
        acceptor_.close(ignored);
        for (auto& b : beacons_) b->close();
        beacons_.clear();
        return false;
    }
    return true;
}

void NetGroup::join() {
    joined_ = true;
    joinedAt_ = EventLoop::current().now();
    accept();
    std::weak_ptr<void> life = lifeToken();
    for (auto& b : beacons_)
        b->start([this, life](const std::uint8_t* data, std::size_t size, const asio::ip::udp::endpoint& from) {
            if (!life.expired() && !closed_) beaconReceived(data, size, from);
        });
    if (!report("NetGroup.Connect.Success", "status")) return;
    tick();
}

void NetGroup::accept() {
    std::weak_ptr<void> life = lifeToken();
    acceptor_.async_accept([this, life](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        if (life.expired() || closed_) return;
        if (ec) {
            // Out of descriptors and the like: try again shortly instead of spinning.
            EventLoop::current().setTimeout(
                [this, life] {
                    if (!life.expired() && !closed_) accept();
                },
                kTickMs);
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void NetGroup::admit(asio::ip::tcp::socket socket) {
    asio::error_code ec;
    auto source = socket.remote_endpoint(ec).address();
    if (ec) return;
    std::map<asio::ip::address, std::size_t> perSource;
    for (const auto& p : pending_) ++perSource[p.source];
    // The newest link of a source wins over its oldest: one that keeps opening links and
    // never says hello holds only its own few places.
    std::optional<asio::ip::address> evict;
    if (perSource[source] >= kMaxPendingPerSource)
        evict = source;
    else if (pending_.size() >= kMaxPendingLinks)
        evict = std::max_element(perSource.begin(), perSource.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    if (evict) {
        auto oldest = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.source == *evict; });
        oldest->link->close();
        pending_.erase(oldest);
    }
    pending_.push_back({GroupLink::accepted(std::move(socket), *this, self_), source});
}

void NetGroup::tick() {
    const double now = EventLoop::current().now();
    if (!lastBeacon_ || now - *lastBeacon_ >= (settled() ? kLinkedBeaconIntervalMs : kBeaconIntervalMs)) sendBeacon();
    forgetHandedOver();
    // Neighbours leave with their links; the others have a few seconds to link.
    std::vector<std::uint64_t> unlinked;
    for (const auto& [id, m] : members_)
        if (!m.neighbour && now - m.since > kUnlinkedTimeoutMs) unlinked.push_back(id);
    for (auto id : unlinked)
        if (!dropMember(id)) return;
    if (!tendLinks()) return;
    std::weak_ptr<void> life = lifeToken();
    tick_ = EventLoop::current().setTimeout(
        [this, life] {
            if (life.expired() || closed_) return;
            tick_ = 0;
            tick();
        },
        kTickMs);
}

bool NetGroup::settled() const {
    return EventLoop::current().now() - joinedAt_ >= kJoiningMs && neighborCount() > 0;
}

bool NetGroup::tendLinks() {
    std::vector<std::shared_ptr<GroupLink>> links;
    for (const auto& [id, m] : members_)
        if (m.neighbour) links.push_back(m.link);
    std::weak_ptr<void> life = lifeToken();
    for (auto& link : links) {
        // A silent link fails and drops its member, whose listeners may close the group.
        link->tend();
        if (life.expired() || closed_) return false;
    }
    return true;
}

void NetGroup::sendBeacon() {
    lastBeacon_ = EventLoop::current().now();
    auto datagram = GroupWire::encodeBeacon({self_.digest, self_.member, localPort()});
    for (auto& b : beacons_) b->send(datagram);
}

void NetGroup::beaconReceived(const std::uint8_t* data, std::size_t size, const asio::ip::udp::endpoint& from) {
    auto beacon = GroupWire::decodeBeacon(data, size);
    if (!beacon) {
        if (auto refusal = GroupWire::decodeRefusal(data, size)) refusalReceived(*refusal);
        return;
    }
    if (beacon->digest != self_.digest || beacon->member == self_.member) return;
    auto it = members_.find(beacon->member);
    if (it == members_.end()) {
        if (!makeRoomForMember()) return refuse(beacon->member);
        it = members_.emplace(beacon->member, Member{nullptr, false, EventLoop::current().now()}).first;
    }
    Member& m = it->second;
    if (m.link) return;
    if (self_.member < beacon->member)
        m.link = GroupLink::connect(EventLoop::current().io(), {from.address(), beacon->port}, localAddress_, *this,
                                    self_, beacon->member);
    else if (hub_ || settled() || neighborCount() == 0)
        // It opens the link once it hears us: answered soon, so it need not wait for our
        // next beacon, and again while its own beacons say it has not linked yet. A member
        // still joining beacons every second anyway: when a whole party starts at once,
        // answers from all would only crowd out the beacons. The hub answers all the same,
        // since every newcomer needs its link first; its one answer per delay is no crowd.
        answerBeacon();
}

void NetGroup::answerBeacon() {
    if (answer_) return;
    static std::minstd_rand jitter(std::random_device{}());
    std::weak_ptr<void> life = lifeToken();
    // Spread out, so the members of a group do not all answer in the same instant.
    double delay = std::uniform_real_distribution<double>(0, kAnswerDelayMs)(jitter);
    answer_ = EventLoop::current().setTimeout(
        [this, life] {
            if (life.expired() || closed_) return;
            answer_ = 0;
            sendBeacon();
        },
        delay);
}

void NetGroup::refuse(std::uint64_t newcomer) {
    // In a full group every member knows every other, so the one with the smallest id speaks
    // for all: one datagram per newcomer's beacon, not one per member.
    for (const auto& [id, m] : members_)
        if (m.neighbour && id < self_.member) return;
    auto datagram = GroupWire::encodeRefusal({self_.digest, self_.member, newcomer});
    for (auto& b : beacons_) b->send(datagram);
}

void NetGroup::refusalReceived(const GroupWire::Refusal& refusal) {
    if (rejected_ || refusal.digest != self_.digest || refusal.refused != self_.member) return;
    auto it = members_.find(refusal.refuser);
    if (it != members_.end() && it->second.neighbour) return;  // a stale word: we are linked
    rejected_ = true;
    report("NetGroup.Connect.Rejected", "error", std::nullopt, refusal.refuser);
}

bool NetGroup::makeRoomForMember() {
    if (members_.size() < kMaxMembers) return true;
    // The longest-known member without a working link gives way; it comes back with its
    // next beacon if it is real.
    auto oldest = members_.end();
    for (auto it = members_.begin(); it != members_.end(); ++it)
        if (!it->second.neighbour && (oldest == members_.end() || it->second.since < oldest->second.since)) oldest = it;
    if (oldest == members_.end()) return false;
    if (oldest->second.link) oldest->second.link->close();
    members_.erase(oldest);
    return true;
}

bool NetGroup::dropMember(std::uint64_t id) {
    auto it = members_.find(id);
    if (it == members_.end()) return true;
    bool wasNeighbour = it->second.neighbour;
    if (it->second.link) it->second.link->close();
    members_.erase(it);
    if (wasNeighbour) handOverAgain(id);
    return !wasNeighbour || report("NetGroup.Neighbor.Disconnect", "status", std::nullopt, id);
}

bool NetGroup::report(const std::string& code, const std::string& level, std::optional<PropertyBag> message,
                      std::optional<std::uint64_t> peer, std::optional<std::uint64_t> via) {
    NetStatusEvent e(NetStatusEvent::NET_STATUS, false, false,
                     {code, level, std::move(message), peer ? peerIDText(*peer) : std::string(),
                      via ? peerIDText(*via) : std::string()});
    return dispatchStatus(e);
}

bool NetGroup::dispatchStatus(NetStatusEvent& e) {
    std::weak_ptr<void> life = lifeToken();
    // A throwing listener must not unwind through the network code that delivered the event.
    try {
        dispatchEvent(e);
    } catch (...) {
        EventLoop::current().reportError(std::current_exception());
    }
    return !life.expired() && !closed_;
}

void NetGroup::linkIdentified(GroupLink& link) {
    auto shared = link.shared_from_this();
    std::uint64_t peer = link.peer();
    auto p = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.link == shared; });
    if (p != pending_.end()) {
        pending_.erase(p);
        // Only the member with the smaller id opens a link, so each pair has exactly one.
        if (peer > self_.member) return link.close();
        auto it = members_.find(peer);
        if (it == members_.end()) {
            // Its link came before its beacon: it counts as seen now.
            if (!makeRoomForMember()) return link.close();
            it = members_.emplace(peer, Member{nullptr, false, EventLoop::current().now()}).first;
        }
        // A member that reconnects replaces its old link.
        if (it->second.link) it->second.link->close();
        it->second.link = shared;
    }
    auto it = members_.find(peer);
    if (it == members_.end() || it->second.link != shared) return link.close();
    if (it->second.neighbour) return;
    it->second.neighbour = true;
    report("NetGroup.Neighbor.Connect", "status", std::nullopt, peer);
}

void NetGroup::linkRecord(GroupLink& link, PropertyBag record, std::optional<GroupWire::Relay> relay) {
    if (relay) return relayed(link.peer(), std::move(record), std::move(*relay));
    static const std::string kNotify = "NetGroup.SendTo.Notify", kStatus = "status";
    // A record heard while a listener still handles the last one gets an event of its own.
    if (recordEventBusy_) return void(report(kNotify, kStatus, std::move(record), link.peer()));
    if (!recordEvent_ || recordEventPeer_ != link.peer()) {
        recordEvent_ = std::make_shared<NetStatusEvent>(NetStatusEvent::NET_STATUS, false, false,
                                                        NetStatusEvent::Info{kNotify, kStatus, {}, peerIDText(link.peer()), {}});
        recordEventPeer_ = link.peer();
    }
    auto event = recordEvent_;
    event->info.message = std::move(record);
    recordEventBusy_ = true;
    bool alive = dispatchStatus(*event);
    event->info.message.reset();
    if (alive) recordEventBusy_ = false;
}

void NetGroup::relayed(std::uint64_t from, PropertyBag record, GroupWire::Relay relay) {
    // Our own record come back, or one we have had: passed on and reported once only.
    if (relay.origin == self_.member || !seen_.firstTime(relay.origin, relay.id)) return;
    // Only a record straight from its sender is spread to all, so no peer can have a hub
    // spread again what another member sent.
    const bool toAll = hub_ && relay.toAll && relay.origin == from;
    // Handed on before it is reported, so a slow listener holds nobody up.
    if (toAll || !relay.targets.empty()) {
        try {
            auto frame = GroupWire::encodeRecord(record);
            if (toAll) {
                GroupWire::Relay last{relay.origin, relay.id, false, {}};
                for (auto& [id, m] : members_)
                    if (m.neighbour && id != from) handOver(id, last, frame);
            } else {
                passOn(relay, frame);
            }
        } catch (const std::length_error&) {
            // Its numbers grew past the cap in our encoding: ours to report, not to pass on.
        }
    }
    report("NetGroup.SendTo.Notify", "status", std::move(record), relay.origin,
           relay.origin == from ? std::nullopt : std::optional<std::uint64_t>(from));
}

void NetGroup::passOn(const GroupWire::Relay& relay, const GroupWire::Frame& frame) {
    std::vector<std::uint64_t> linked, unlinked;
    std::set<std::uint64_t> once;
    for (auto target : relay.targets) {
        if (target == self_.member || target == relay.origin || !once.insert(target).second) continue;
        auto it = members_.find(target);
        (it != members_.end() && it->second.neighbour ? linked : unlinked).push_back(target);
    }
    // Each child gets an equal run of the linked targets to pass on, and a share of those we
    // have no link to (the child may have one).
    const std::size_t children = std::min(kRelayFanOut, linked.size());
    for (std::size_t i = 0; i < children; ++i) {
        const std::size_t begin = i * linked.size() / children, end = (i + 1) * linked.size() / children;
        GroupWire::Relay share{relay.origin, relay.id, false,
                               {linked.begin() + long(begin) + 1, linked.begin() + long(end)}};
        for (std::size_t j = i; j < unlinked.size(); j += children) share.targets.push_back(unlinked[j]);
        handOver(linked[begin], share, frame);
    }
}

void NetGroup::handOver(std::uint64_t neighbour, const GroupWire::Relay& relay, const GroupWire::Frame& frame) {
    GroupLink& link = *members_.at(neighbour).link;
    auto header = GroupWire::relayFrame(relay);
    // A neighbour too far behind misses a record passed on rather than losing its link and
    // all that is queued for it, so a guest flooding the server cannot have slow phones cut
    // off. Our own records go as any record does.
    if (relay.origin != self_.member &&
        link.queuedBytes() + header->size() + frame->size() > GroupLink::kMaxQueuedBytes)
        return;
    send(link, header);
    send(link, frame);
    if (!relay.toAll && relay.targets.empty()) return;
    handedOver_.push_back({neighbour, relay, frame, EventLoop::current().now()});
    handedOverBytes_ += frame->size();
    forgetHandedOver();
}

void NetGroup::forgetHandedOver() {
    const double now = EventLoop::current().now();
    while (!handedOver_.empty() && (handedOver_.size() > kMaxHandedOver || handedOverBytes_ > kMaxHandedOverBytes ||
                                    now - handedOver_.front().at > kHandOverMs)) {
        handedOverBytes_ -= handedOver_.front().frame->size();
        handedOver_.pop_front();
    }
}

void NetGroup::handOverAgain(std::uint64_t lost) {
    forgetHandedOver();
    std::vector<HandedOver> again;
    for (auto it = handedOver_.begin(); it != handedOver_.end();) {
        if (it->neighbour == lost) {
            handedOverBytes_ -= it->frame->size();
            again.push_back(std::move(*it));
            it = handedOver_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& h : again) {
        // What a hub was to hand to all goes to all our neighbours now, along the tree.
        if (h.share.toAll) {
            h.share.toAll = false;
            for (const auto& [id, m] : members_)
                if (m.neighbour) h.share.targets.push_back(id);
        }
        passOn(h.share, h.frame);
    }
}

void NetGroup::send(GroupLink& link, const GroupWire::Frame& frame) {
    bytesSent_ += frame->size();
    link.send(frame);
}

void NetGroup::linkClosed(GroupLink& link) {
    auto shared = link.shared_from_this();
    auto p = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.link == shared; });
    if (p != pending_.end()) {
        pending_.erase(p);
        return;
    }
    for (const auto& [id, m] : members_)
        if (m.link == shared) {
            // Forgotten until its next beacon, which then reconnects the pair.
            dropMember(id);
            return;
        }
}

void NetGroup::checkRouting() const {
    if (!joined()) throw std::logic_error("NetGroup is not joined");
    if (!spec_.routingEnabled()) throw std::logic_error("NetGroup does not route: routingEnabled is off");
}

std::string NetGroup::sendToAllNeighbors(const PropertyBag& message) {
    checkRouting();
    auto frame = GroupWire::encodeRecord(message);
    bool any = false;
    for (auto& [id, m] : members_)
        if (m.neighbour) {
            send(*m.link, frame);
            any = true;
        }
    return any ? "sent" : "no route";
}

std::string NetGroup::sendToNeighbors(const PropertyBag& message, const std::set<std::string>& peerIDs) {
    checkRouting();
    auto frame = GroupWire::encodeRecord(message);
    bool any = false;
    for (auto& [id, m] : members_)
        if (m.neighbour && peerIDs.count(peerIDText(id))) {
            send(*m.link, frame);
            any = true;
        }
    return any ? "sent" : "no route";
}

std::string NetGroup::sendToGroup(const PropertyBag& message, const std::set<std::string>& hubs) {
    checkRouting();
    auto frame = GroupWire::encodeRecord(message);
    GroupWire::Relay record{self_.member, randomId(), false, {}};
    if (hub_) {
        // Handing records to all is the hub's part, its own included.
        bool any = false;
        for (auto& [id, m] : members_)
            if (m.neighbour) {
                handOver(id, record, frame);
                any = true;
            }
        return any ? "sent" : "no route";
    }
    std::vector<std::uint64_t> through;
    for (const auto& [id, m] : members_)
        if (m.neighbour) (hubs.count(peerIDText(id)) ? through : record.targets).push_back(id);
    // More hubs than the fan-out allows cannot all be real: the tree then, with them in it.
    if (through.empty() || through.size() > kRelayFanOut) {
        record.targets.insert(record.targets.end(), through.begin(), through.end());
        if (record.targets.empty()) return "no route";
        passOn(record, frame);
        return "sent";
    }
    record.targets.clear();
    record.toAll = true;
    for (auto hub : through) handOver(hub, record, frame);
    return "sent";
}

std::size_t NetGroup::neighborCount() const {
    return std::count_if(members_.begin(), members_.end(), [](const auto& m) { return m.second.neighbour; });
}

std::string NetGroup::localPeerID() const { return peerIDText(self_.member); }

std::uint16_t NetGroup::localPort() const {
    asio::error_code ec;
    auto ep = acceptor_.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void NetGroup::close() {
    if (closed_) return;
    closed_ = true;
    if (tick_) EventLoop::current().clearTimeout(tick_);
    if (answer_) EventLoop::current().clearTimeout(answer_);
    tick_ = answer_ = 0;
    asio::error_code ignored;
    acceptor_.close(ignored);
    for (auto& b : beacons_) b->close();
    for (auto& p : pending_) p.link->close();
    for (auto& [id, m] : members_)
        if (m.link) m.link->close();
    beacons_.clear();
    pending_.clear();
    members_.clear();
    handedOver_.clear();
    handedOverBytes_ = 0;
}

}  // namespace platform
