#include "platform/net/NetGroup.h"

#include "platform/net/NetworkSettings.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace platform {

namespace {
// Beacons and member expiry both run off this tick.
constexpr double kTickMs = 250;

std::uint64_t randomMemberId() {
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
      self_{spec_.digest(), randomMemberId()},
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
    double now = EventLoop::current().now();
    if (now >= nextBeacon_) sendBeacon();
    std::vector<std::uint64_t> silent;
    for (const auto& [id, m] : members_)
        if (now - m.lastSeen > kMemberTimeoutMs || (!m.neighbour && now - m.since > kUnlinkedTimeoutMs))
            silent.push_back(id);
    for (auto id : silent)
        if (!dropMember(id)) return;
    std::weak_ptr<void> life = lifeToken();
    tick_ = EventLoop::current().setTimeout(
        [this, life] {
            if (life.expired() || closed_) return;
            tick_ = 0;
            tick();
        },
        kTickMs);
}

void NetGroup::sendBeacon() {
    nextBeacon_ = EventLoop::current().now() + kBeaconIntervalMs;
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
    const double now = EventLoop::current().now();
    auto it = members_.find(beacon->member);
    if (it == members_.end()) {
        if (!makeRoomForMember()) return refuse(beacon->member);
        it = members_.emplace(beacon->member, Member{now, nullptr, false, now}).first;
        // Answered soon, so the newcomer need not wait a whole interval to find us.
        answerBeacon();
    }
    Member& m = it->second;
    m.lastSeen = now;
    if (!m.link && self_.member < beacon->member)
        m.link = GroupLink::connect(EventLoop::current().io(), {from.address(), beacon->port}, localAddress_, *this,
                                    self_, beacon->member);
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
    return !wasNeighbour || report("NetGroup.Neighbor.Disconnect", "status", std::nullopt, id);
}

bool NetGroup::report(const std::string& code, const std::string& level, std::optional<PropertyBag> message,
                      std::optional<std::uint64_t> peer) {
    NetStatusEvent e(NetStatusEvent::NET_STATUS, false, false,
                     {code, level, std::move(message), peer ? peerIDText(*peer) : std::string()});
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
            double now = EventLoop::current().now();
            it = members_.emplace(peer, Member{now, nullptr, false, now}).first;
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

void NetGroup::linkRecord(GroupLink& link, PropertyBag record) {
    static const std::string kNotify = "NetGroup.SendTo.Notify", kStatus = "status";
    // A record heard while a listener still handles the last one gets an event of its own.
    if (recordEventBusy_) return void(report(kNotify, kStatus, std::move(record), link.peer()));
    if (!recordEvent_ || recordEventPeer_ != link.peer()) {
        recordEvent_ = std::make_shared<NetStatusEvent>(NetStatusEvent::NET_STATUS, false, false,
                                                        NetStatusEvent::Info{kNotify, kStatus, {}, peerIDText(link.peer())});
        recordEventPeer_ = link.peer();
    }
    auto event = recordEvent_;
    event->info.message = std::move(record);
    recordEventBusy_ = true;
    bool alive = dispatchStatus(*event);
    event->info.message.reset();
    if (alive) recordEventBusy_ = false;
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

std::string NetGroup::sendToAllNeighbors(const PropertyBag& message) {
    if (!joined()) throw std::logic_error("NetGroup is not joined");
    if (!spec_.routingEnabled()) throw std::logic_error("NetGroup does not route: routingEnabled is off");
    auto frame = GroupWire::encodeRecord(message);
    bool any = false;
    for (auto& [id, m] : members_)
        if (m.neighbour) {
            m.link->send(frame);
            any = true;
        }
    return any ? "sent" : "no route";
}

std::string NetGroup::sendToNeighbors(const PropertyBag& message, const std::set<std::string>& peerIDs) {
    if (!joined()) throw std::logic_error("NetGroup is not joined");
    if (!spec_.routingEnabled()) throw std::logic_error("NetGroup does not route: routingEnabled is off");
    auto frame = GroupWire::encodeRecord(message);
    bool any = false;
    for (auto& [id, m] : members_)
        if (m.neighbour && peerIDs.count(peerIDText(id))) {
            m.link->send(frame);
            any = true;
        }
    return any ? "sent" : "no route";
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
}

}  // namespace platform
