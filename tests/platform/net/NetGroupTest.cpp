#include "platform/core/EventLoop.h"
#include "platform/net/GroupLink.h"
#include "platform/net/GroupSpecifier.h"
#include "platform/net/GroupWire.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetGroup.h"
#include "platform/net/NetStatusEvent.h"
#include "platform/net/NetworkSettings.h"

#include <asio/ip/multicast.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Not the demo's port, so tests never meet a running party.
constexpr unsigned short kTestPort = 47311;
const auto kLoopback = asio::ip::address_v4::loopback();
const std::string kNotify = "NetGroup.SendTo.Notify";
const std::string kNeighbourIn = "NetGroup.Neighbor.Connect";
const std::string kNeighbourOut = "NetGroup.Neighbor.Disconnect";

// One member as the application makes one: connect, then join on the connection's success.
class Member {
public:
    explicit Member(std::string groupspec) : groupspec_(std::move(groupspec)) {
        connection.addEventListener(NetStatusEvent::NET_STATUS, [this](Event& e) {
            if (static_cast<NetStatusEvent&>(e).info.code != "NetConnection.Connect.Success") return;
            group = std::make_unique<NetGroup>(connection, groupspec_);
            group->addEventListener(NetStatusEvent::NET_STATUS, [this](Event& e) {
                auto& status = static_cast<NetStatusEvent&>(e);
                statuses.push_back(status.info);
                if (onStatus) onStatus(status);
            });
        });
        connection.connect("rtmfp:");
    }

    bool joined() const { return group && group->joined(); }
    std::size_t neighbours() const { return group ? group->neighborCount() : 0; }
    std::string id() const { return group->localPeerID(); }
    std::vector<NetStatusEvent::Info> with(const std::string& code) const {
        std::vector<NetStatusEvent::Info> found;
        for (const auto& s : statuses)
            if (s.code == code) found.push_back(s);
        return found;
    }
    std::size_t count(const std::string& code) const { return with(code).size(); }

    NetConnection connection;
    std::unique_ptr<NetGroup> group;
    std::vector<NetStatusEvent::Info> statuses;
    std::function<void(NetStatusEvent&)> onStatus;

private:
    std::string groupspec_;
};

// A hand-driven peer for what a well-behaved member never sends; blocking calls on an
// io_context of its own, while the members run on the loop.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port) { socket.connect({kLoopback, port}); }
    RawPeer() = default;  // linked by the member, through an acceptor on `io`
    void write(const Bytes& bytes) {
        // As a member's links do: a small write is not held back for the last one's ack.
        socket.set_option(asio::ip::tcp::no_delay(true));
        asio::write(socket, asio::buffer(bytes));
    }
    void hello(std::uint64_t digest, std::uint64_t member) { write(GroupWire::encodeHello({digest, member})); }
    // Whether the member has closed the link; never blocks. What arrived is kept in `received`.
    bool closedByMember() {
        socket.non_blocking(true);
        std::array<std::uint8_t, 4096> sink;
        for (;;) {
            asio::error_code ec;
            auto n = socket.read_some(asio::buffer(sink), ec);
            if (ec == asio::error::would_block) return false;
            if (ec) return true;
            received.insert(received.end(), sink.begin(), sink.begin() + long(n));
        }
    }

    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    Bytes received;
};

// The beacons one member multicasts on the test address, as another member hears them.
class BeaconListener {
public:
    BeaconListener(std::uint64_t digest, std::uint64_t member) : digest_(digest), member_(member) {
        const auto group = asio::ip::make_address_v4("225.225.0.1");
        socket_.open(asio::ip::udp::v4());
        socket_.set_option(asio::ip::udp::socket::reuse_address(true));
        int on = 1;
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        socket_.bind({group, kTestPort});
        socket_.set_option(asio::ip::multicast::join_group(group, kLoopback));
        socket_.non_blocking(true);
    }
    // How many arrived since the last call; never blocks.
    int take() {
        int count = 0;
        std::array<std::uint8_t, 512> datagram;
        for (;;) {
            asio::error_code ec;
            auto n = socket_.receive(asio::buffer(datagram), 0, ec);
            if (ec) return count;
            auto beacon = GroupWire::decodeBeacon(datagram.data(), n);
            if (beacon && beacon->digest == digest_ && beacon->member == member_) ++count;
        }
    }

private:
    std::uint64_t digest_, member_;
    asio::io_context io_;
    asio::ip::udp::socket socket_{io_};
};

void multicast(const Bytes& datagram, const std::string& group = "225.225.0.1") {
    asio::io_context io;
    asio::ip::udp::socket s(io);
    s.open(asio::ip::udp::v4());
    s.bind({kLoopback, 0});
    s.set_option(asio::ip::multicast::outbound_interface(kLoopback));
    s.set_option(asio::ip::multicast::enable_loopback(true));
    s.send_to(asio::buffer(datagram), {asio::ip::make_address_v4(group), kTestPort});
}

Bytes frame(std::uint32_t length, Bytes body = {}) {
    Bytes f(4 + body.size());
    for (int i = 0; i < 4; ++i) f[i] = std::uint8_t(length >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), f.begin() + 4);
    return f;
}

// With the manual clock: runs the loop without moving its clock until `done`, for at most two
// seconds of real time. Loopback delivery may lag a little behind a write on a busy machine,
// and the member's timers must not run ahead of it meanwhile.
bool awaitNetwork(EventLoop& manual, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        manual.advance(0);
    }
}
// Gives what was just sent a few milliseconds of real time to arrive.
void settle(EventLoop& manual) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    awaitNetwork(manual, [&] { return std::chrono::steady_clock::now() >= end; });
}

Bytes flat(const GroupWire::Frame& f) {
    Bytes out;
    for (const auto& piece : f->pieces()) out.insert(out.end(), piece.data, piece.data + piece.size);
    return out;
}

// A relay header and its record, as a member passes one on.
Bytes relayed(const GroupWire::Relay& relay, const PropertyBag& record) {
    Bytes out = flat(GroupWire::relayFrame(relay));
    auto body = flat(GroupWire::encodeRecord(record));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A 3 MB photo for everybody, as the application sends one.
PropertyBag photo() {
    Bytes jpeg(3 * 1024 * 1024);
    for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = std::uint8_t(i * 13);
    return {{"type", "fileMessage"}, {"receip", "receiveAll"},  {"user", "Jürgen"},
            {"message", "Foto"},     {"fileName", "Jürgen_1.jpg"}, {"bytes", std::make_shared<ByteArray>(jpeg)}};
}

class NetGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetworkSettings::setInterfaceAddress("127.0.0.1");
        loop.setErrorHandler([this](std::exception_ptr) { ++errors; });
    }
    void TearDown() override { NetworkSettings::setInterfaceAddress(""); }

    // A group of its own per test and process, so runs in parallel never meet.
    static std::string groupspec(const std::string& suffix = "", const std::string& address = "225.225.0.1") {
        GroupSpecifier specifier(std::string("tavolex-test-") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                            std::to_string(getpid()) + suffix);
        specifier.setPostingEnabled(true);
        specifier.setRoutingEnabled(true);
        specifier.setObjectReplicationEnabled(true);
        specifier.setIpMulticastMemberUpdatesEnabled(true);
        specifier.addIPMulticastAddress(address + ":" + std::to_string(kTestPort));
        return specifier.groupspecWithoutAuthorizations();
    }
    static std::uint64_t digestOf(const std::string& groupspec) {
        return GroupSpecifier::fromGroupspec(groupspec).digest();
    }
    bool runUntil(const std::function<bool()>& done, double ms = 5000) { return loop.runUntil(done, ms); }
    void runFor(double ms) { loop.runUntil([] { return false; }, ms); }

    EventLoop loop{EventLoop::ClockKind::Real};
    int errors = 0;
};

TEST_F(NetGroupTest, ConnectionReportsOnALaterTurnAndGroupsNeedIt) {
    NetConnection connection, other;
    std::vector<std::string> codes, otherCodes;
    connection.addEventListener(NetStatusEvent::NET_STATUS,
                                [&](Event& e) { codes.push_back(static_cast<NetStatusEvent&>(e).info.code); });
    other.addEventListener(NetStatusEvent::NET_STATUS,
                           [&](Event& e) { otherCodes.push_back(static_cast<NetStatusEvent&>(e).info.code); });
    connection.connect("rtmfp:");
    other.connect("rtmp:");
    EXPECT_TRUE(codes.empty());
    EXPECT_THROW(NetGroup(connection, groupspec()), std::invalid_argument);

    ASSERT_TRUE(runUntil([&] { return !codes.empty() && !otherCodes.empty(); }));
    EXPECT_EQ(codes, std::vector<std::string>{"NetConnection.Connect.Success"});
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(otherCodes, std::vector<std::string>{"NetConnection.Connect.Failed"});
    EXPECT_FALSE(other.connected());
    EXPECT_THROW(NetGroup(connection, "not a group"), std::invalid_argument);
}

TEST_F(NetGroupTest, JoinsByItselfAndRefusesToSendBeforeJoining) {
    NetConnection connection;
    connection.connect("rtmfp:");
    ASSERT_TRUE(runUntil([&] { return connection.connected(); }));

    NetGroup group(connection, groupspec());
    std::vector<NetStatusEvent::Info> statuses;
    group.addEventListener(NetStatusEvent::NET_STATUS,
                           [&](Event& e) { statuses.push_back(static_cast<NetStatusEvent&>(e).info); });
    PropertyBag record{{"type", "textMessage"}};
    EXPECT_FALSE(group.joined());
    EXPECT_THROW(group.sendToAllNeighbors(record), std::logic_error);

    ASSERT_TRUE(runUntil([&] { return group.joined(); }));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].code, "NetGroup.Connect.Success");
    EXPECT_EQ(statuses[0].level, "status");
    EXPECT_NE(group.localPort(), 0);
    EXPECT_EQ(group.sendToAllNeighbors(record), "no route");

    group.close();
    EXPECT_FALSE(group.joined());
    EXPECT_THROW(group.sendToAllNeighbors(record), std::logic_error);
}

TEST_F(NetGroupTest, JoinFailureIsReportedAndSendingStaysRefused) {
    // A documentation address this machine does not have: binding fails before anything is sent.
    const std::string absent = "203.0.113.77";
    NetworkSettings::setInterfaceAddress("");
    for (const auto& a : NetworkSettings::interfaces())
        if (a.to_string() == absent) GTEST_SKIP() << "this machine has " << absent;
    NetworkSettings::setInterfaceAddress(absent);

    Member a(groupspec());
    ASSERT_TRUE(runUntil([&] { return !a.statuses.empty(); }));
    EXPECT_EQ(a.statuses[0].code, "NetGroup.Connect.Failed");
    EXPECT_EQ(a.statuses[0].level, "error");
    EXPECT_FALSE(a.joined());
    EXPECT_THROW(a.group->sendToAllNeighbors({{"message", "x"}}), std::logic_error);
}

TEST_F(NetGroupTest, TwoMembersBecomeNeighboursAndExchangeRecords) {
    Member a(groupspec()), b(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && b.neighbours() == 1; }));
    ASSERT_EQ(a.count(kNeighbourIn), 1u);
    EXPECT_EQ(a.with(kNeighbourIn)[0].peerID, b.id());
    EXPECT_EQ(b.with(kNeighbourIn)[0].peerID, a.id());

    // Big enough to arrive in several reads.
    Bytes photo(3 * 1024 * 1024 + 7);
    for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = std::uint8_t(i * 7);
    PropertyBag file{{"type", "fileMessage"},       {"receip", "receiveAll"},
                     {"user", "Jürgen"},           {"userName", "Jürgen"},
                     {"message", "Foto vonJürgen"}, {"time", PropertyValue::Date{1700000000123}},
                     {"data", ""},                  {"bytes", std::make_shared<ByteArray>(photo)},
                     {"fileName", "Jürgen_1.jpg"},  {"fileURL", PropertyValue()}};
    PropertyBag ping{{"type", "textMessage"}, {"message", "HalloServer!"}, {"receip", "BRASQSERVER"}};
    // Small records around a large one keep their order.
    EXPECT_EQ(a.group->sendToAllNeighbors(ping), "sent");
    EXPECT_EQ(a.group->sendToAllNeighbors(file), "sent");
    EXPECT_EQ(a.group->sendToAllNeighbors(ping), "sent");
    EXPECT_EQ(b.group->sendToAllNeighbors(ping), "sent");

    ASSERT_TRUE(runUntil([&] { return b.count(kNotify) == 3 && a.count(kNotify) == 1; }));
    auto got = b.with(kNotify)[1];
    ASSERT_TRUE(got.message);
    EXPECT_EQ(*got.message, file);
    EXPECT_EQ(got.peerID, a.id());
    EXPECT_EQ(got.level, "status");
    EXPECT_EQ(*b.with(kNotify)[0].message, ping);
    EXPECT_EQ(*b.with(kNotify)[2].message, ping);
    EXPECT_EQ(*a.with(kNotify)[0].message, ping);

    // Over the cap: refused where it is sent, and the link stays usable.
    PropertyBag huge{{"bytes", std::make_shared<ByteArray>(Bytes(GroupWire::kMaxRecordBytes))}};
    EXPECT_THROW(a.group->sendToAllNeighbors(huge), std::length_error);
    a.group->sendToAllNeighbors(ping);
    ASSERT_TRUE(runUntil([&] { return b.count(kNotify) == 4; }));
    runFor(100);
    EXPECT_EQ(b.count(kNotify), 4u);
    EXPECT_EQ(a.count(kNotify), 1u);
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, ThreeMembersKeepOneLinkPerPairAndEachNeighbourGetsEveryRecord) {
    Member a(groupspec()), b(groupspec()), c(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 2 && b.neighbours() == 2 && c.neighbours() == 2; }));
    for (const Member* m : {&a, &b, &c}) EXPECT_EQ(m->count(kNeighbourIn), 2u);

    EXPECT_EQ(a.group->sendToAllNeighbors({{"message", "eins"}}), "sent");
    EXPECT_EQ(a.group->sendToAllNeighbors({{"message", "zwei"}}), "sent");
    ASSERT_TRUE(runUntil([&] { return b.count(kNotify) == 2 && c.count(kNotify) == 2; }));
    runFor(100);
    for (const Member* m : {&b, &c}) {
        ASSERT_EQ(m->count(kNotify), 2u);
        // In the order sent.
        EXPECT_EQ(m->with(kNotify)[0].message->get("message").text(), "eins");
        EXPECT_EQ(m->with(kNotify)[1].message->get("message").text(), "zwei");
    }
    EXPECT_EQ(a.count(kNotify), 0u);
}

TEST_F(NetGroupTest, RecordsForEverybodyGoThroughTheHubFirstAndReachEachMemberOnce) {
    const std::string specifier = groupspec();
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < 6; ++i) members.push_back(std::make_unique<Member>(specifier));
    auto meshed = [&] {
        return std::all_of(members.begin(), members.end(), [&](const auto& m) { return m->neighbours() == 5; });
    };
    ASSERT_TRUE(runUntil(meshed, 10000));
    Member& hub = *members[0];
    Member& sender = *members[1];
    hub.group->setHub(true);
    std::vector<std::string> arrivals;
    for (auto& m : members)
        m->onStatus = [&arrivals, m = m.get()](NetStatusEvent& e) {
            if (e.info.code == kNotify) arrivals.push_back(m->id());
        };

    const PropertyBag record = photo();
    const std::uint64_t size = GroupWire::encodeRecord(record)->size();
    const std::uint64_t before = sender.group->bytesSent();
    EXPECT_EQ(sender.group->sendToGroup(record, {hub.id()}), "sent");
    // Once, to the hub, with a header of a few bytes.
    EXPECT_LE(sender.group->bytesSent() - before, size + 32);
    ASSERT_TRUE(runUntil([&] { return arrivals.size() == 5; }));
    runFor(200);
    ASSERT_EQ(arrivals.size(), 5u);
    EXPECT_EQ(arrivals.front(), hub.id());
    EXPECT_EQ(sender.count(kNotify), 0u);
    for (auto& m : members) {
        if (m.get() == &sender) continue;
        ASSERT_EQ(m->count(kNotify), 1u);
        auto got = m->with(kNotify)[0];
        EXPECT_EQ(*got.message, record);
        EXPECT_EQ(got.peerID, sender.id());
        EXPECT_EQ(got.viaPeerID, m.get() == &hub ? "" : hub.id());
    }
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, WithoutAHubMembersPassRecordsForEverybodyOnAlongATree) {
    const std::string specifier = groupspec();
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < 9; ++i) members.push_back(std::make_unique<Member>(specifier));
    auto meshed = [&] {
        return std::all_of(members.begin(), members.end(), [&](const auto& m) { return m->neighbours() == 8; });
    };
    ASSERT_TRUE(runUntil(meshed, 10000));
    Member& sender = *members[0];
    auto everyOtherHas = [&](std::size_t n) {
        return std::all_of(members.begin() + 1, members.end(), [&](const auto& m) { return m->count(kNotify) == n; });
    };

    const PropertyBag record = photo();
    // The record, and a header naming at most all the others.
    const std::uint64_t most = NetGroup::kRelayFanOut * (GroupWire::encodeRecord(record)->size() + 24 + 8 * 8);
    std::vector<std::uint64_t> before;
    for (auto& m : members) before.push_back(m->group->bytesSent());
    EXPECT_EQ(sender.group->sendToGroup(record), "sent");
    ASSERT_TRUE(runUntil([&] { return everyOtherHas(1); }));
    runFor(200);
    ASSERT_TRUE(everyOtherHas(1));
    std::size_t passedOn = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_LE(members[i]->group->bytesSent() - before[i], most) << "member " << i;
        if (i == 0) continue;
        auto got = members[i]->with(kNotify)[0];
        EXPECT_EQ(*got.message, record);
        EXPECT_EQ(got.peerID, sender.id());
        if (!got.viaPeerID.empty()) ++passedOn;
    }
    // Three straight from the sender, the other five through them.
    EXPECT_EQ(passedOn, 5u);
    EXPECT_EQ(sender.count(kNotify), 0u);

    // Four that would pass on to all cannot all be the server: the tree serves, not them.
    std::set<std::string> claimed;
    for (std::size_t i = 1; i <= 4; ++i) claimed.insert(members[i]->id());
    EXPECT_EQ(sender.group->sendToGroup({{"message", "noch eins"}}, claimed), "sent");
    ASSERT_TRUE(runUntil([&] { return everyOtherHas(2); }));
    runFor(200);
    EXPECT_TRUE(everyOtherHas(2));
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, ARecordHandedToAHubThatLeavesIsHandedOutAgainAndStillArrivesOnce) {
    const std::string specifier = groupspec();
    Member sender(specifier), b(specifier), c(specifier), d(specifier);
    auto hub = std::make_unique<Member>(specifier);
    std::vector<Member*> others{&b, &c, &d};
    auto meshed = [&] {
        return sender.neighbours() == 4 && hub->neighbours() == 4 &&
               std::all_of(others.begin(), others.end(), [](Member* m) { return m->neighbours() == 4; });
    };
    ASSERT_TRUE(runUntil(meshed, 10000));
    hub->group->setHub(true);
    const auto digest = digestOf(specifier);
    auto everyOtherHas = [&](std::size_t n) {
        return std::all_of(others.begin(), others.end(), [&](Member* m) { return m->count(kNotify) == n; });
    };

    // The hub passes the record on, then leaves: the copies sent again are dropped.
    EXPECT_EQ(sender.group->sendToGroup({{"message", "eins"}}, {hub->id()}), "sent");
    ASSERT_TRUE(runUntil([&] { return everyOtherHas(1); }));
    hub->group->close();
    ASSERT_TRUE(runUntil([&] { return sender.count(kNeighbourOut) == 1; }));
    runFor(300);
    EXPECT_TRUE(everyOtherHas(1));

    // A hub that takes the record and leaves without passing it on: the sender hands it out
    // along the tree itself.
    multicast(GroupWire::encodeBeacon({digest, 0, 9}));
    RawPeer swallower(sender.group->localPort());
    swallower.hello(digest, 0);
    ASSERT_TRUE(runUntil([&] { return sender.neighbours() == 4; }));
    const std::uint64_t before = sender.group->bytesSent();
    EXPECT_EQ(sender.group->sendToGroup({{"message", "zwei"}}, {std::string(16, '0')}), "sent");
    runFor(200);
    EXPECT_TRUE(everyOtherHas(1));
    EXPECT_LT(sender.group->bytesSent() - before, 200u);
    swallower.socket.close();
    ASSERT_TRUE(runUntil([&] { return everyOtherHas(2); }));
    runFor(300);
    EXPECT_TRUE(everyOtherHas(2));
    for (Member* m : others) EXPECT_EQ(m->with(kNotify)[1].message->get("message").text(), "zwei");
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, ANeighbourThatFallsBehindMissesRecordsPassedOnButKeepsItsLink) {
    const std::string specifier = groupspec();
    Member hub(specifier), sender(specifier), b(specifier);
    ASSERT_TRUE(runUntil([&] { return hub.neighbours() == 2 && sender.neighbours() == 2 && b.neighbours() == 2; }));
    hub.group->setHub(true);
    const auto digest = digestOf(specifier);
    // Member 0 links to the hub and then reads nothing.
    multicast(GroupWire::encodeBeacon({digest, 0, 9}));
    RawPeer stalled(hub.group->localPort());
    stalled.hello(digest, 0);
    ASSERT_TRUE(runUntil([&] { return hub.neighbours() == 3; }));

    // Three records that together pass what a link may queue.
    const std::size_t third = GroupLink::kMaxQueuedBytes / 3;
    for (std::size_t i = 0; i < 3; ++i) {
        // Its beacons keep it a member; the sender's own link is not to fall behind either.
        multicast(GroupWire::encodeBeacon({digest, 0, 9}));
        sender.group->sendToGroup({{"n", double(i)}, {"bytes", std::make_shared<ByteArray>(Bytes(third))}}, {hub.id()});
        ASSERT_TRUE(runUntil([&] { return b.count(kNotify) == i + 1; }, 20000));
    }
    runFor(200);
    EXPECT_EQ(b.count(kNotify), 3u);
    EXPECT_EQ(hub.count(kNeighbourOut), 0u);
    EXPECT_EQ(hub.neighbours(), 3u);
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, RelayedRecordsAreReportedOnceAndPassedOnOnlyAsAllowed) {
    const std::string specifier = groupspec();
    Member a(specifier), b(specifier);
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && b.neighbours() == 1; }));
    a.group->setHub(true);
    const auto digest = digestOf(specifier);
    // Member 0 opens its link to `a` by hand; `b` has no link to it.
    multicast(GroupWire::encodeBeacon({digest, 0, 9}));
    RawPeer raw(a.group->localPort());
    raw.hello(digest, 0);
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 2; }));
    const std::uint64_t aId = std::stoull(a.id(), nullptr, 16), bId = std::stoull(b.id(), nullptr, 16);

    auto text = [](const std::string& t) { return PropertyBag{{"message", t}}; };
    // Straight from its sender and asking for it: the hub hands it to all.
    raw.write(relayed({0, 7, true, {}}, text("eins")));
    // The same id again, by whatever way: had already.
    raw.write(relayed({0, 7, true, {}}, text("eins noch mal")));
    raw.write(relayed({0, 7, false, {bId}}, text("eins zum dritten")));
    // Another member's record, passed on by member 0: the hub does not spread it to all.
    raw.write(relayed({5, 8, true, {}}, text("zwei")));
    // The hub's own record back: not for it.
    raw.write(relayed({aId, 9, false, {bId}}, text("drei")));
    // Targets named twice, or the hub itself, the sender, or no member at all: one copy to `b`.
    raw.write(relayed({0, 10, false, {bId, bId, aId, 0, 12345}}, text("vier")));
    // A record without a header is still a record straight from its sender.
    raw.write(flat(GroupWire::encodeRecord(text("fünf"))));

    ASSERT_TRUE(runUntil([&] { return a.count(kNotify) == 4 && b.count(kNotify) == 2; }));
    runFor(200);
    auto messages = [](const Member& m) {
        std::vector<std::string> found;
        for (const auto& n : m.with(kNotify)) found.push_back(n.message->get("message").text() + "@" + n.peerID + "<" + n.viaPeerID);
        return found;
    };
    const std::string zero(16, '0'), five = "0000000000000005";
    EXPECT_EQ(messages(a), (std::vector<std::string>{"eins@" + zero + "<", "zwei@" + five + "<" + zero,
                                                       "vier@" + zero + "<", "fünf@" + zero + "<"}));
    EXPECT_EQ(messages(b), (std::vector<std::string>{"eins@" + zero + "<" + a.id(), "vier@" + zero + "<" + a.id()}));
    EXPECT_FALSE(raw.closedByMember());
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, BurstOfSmallRecordsAroundLargeOnesArrivesWholeAndInOrder) {
    Member a(groupspec()), b(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && b.neighbours() == 1; }));
    // Small records fill several batches on the link; every 100th carries bytes large enough
    // to be sent from the record's own buffer, between the batches.
    constexpr int kRecords = 600;
    auto record = [](int n) {
        std::size_t size = n % 100 == 50 ? 40000 : 1000 + std::size_t(n % 7);
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(n + i);
        return PropertyBag{{"n", n}, {"bytes", std::make_shared<ByteArray>(std::move(bytes))}};
    };
    for (int n = 0; n < kRecords; ++n) a.group->sendToAllNeighbors(record(n));
    ASSERT_TRUE(runUntil([&] { return b.count(kNotify) == std::size_t(kRecords); }));
    auto got = b.with(kNotify);
    for (int n = 0; n < kRecords; ++n) ASSERT_EQ(*got[std::size_t(n)].message, record(n)) << n;
}

TEST_F(NetGroupTest, ListenerThatRunsTheLoopSeesEachRecordInItsOwnEvent) {
    Member a(groupspec()), b(groupspec()), c(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 2 && b.neighbours() == 2 && c.neighbours() == 2; }));
    // While b's listener waits in a loop of its own over a's record, c's arrives inside it.
    struct Seen {
        std::string sender, peerID;
        std::string before, after;  // the record's text as the listener starts and ends
    };
    std::vector<Seen> seen;
    b.onStatus = [&](NetStatusEvent& e) {
        if (e.info.code != kNotify) return;
        Seen s{e.info.message->get("from").text(), e.info.peerID, e.info.message->get("text").text(), {}};
        if (s.before == "eins") {
            c.group->sendToAllNeighbors({{"from", "c"}, {"text", "zwei"}});
            runUntil([&] { return b.count(kNotify) == 2; });
        }
        s.after = e.info.message->get("text").text();
        seen.push_back(s);
    };
    a.group->sendToAllNeighbors({{"from", "a"}, {"text", "eins"}});
    ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].sender, "c");
    EXPECT_EQ(seen[0].peerID, c.id());
    EXPECT_EQ(seen[0].after, "zwei");
    EXPECT_EQ(seen[1].sender, "a");
    EXPECT_EQ(seen[1].peerID, a.id());
    EXPECT_EQ(seen[1].after, "eins");
    // And the next record after it is told as usual.
    a.group->sendToAllNeighbors({{"from", "a"}, {"text", "drei"}});
    ASSERT_TRUE(runUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2].after, "drei");
    EXPECT_EQ(seen[2].peerID, a.id());
}

TEST_F(NetGroupTest, OnlyMembersOfTheSameGroupMeet) {
    Member a(groupspec()), otherName(groupspec("-other")), otherAddress(groupspec("", "225.225.0.2")),
        c(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && c.neighbours() == 1; }));
    // Neither noise nor another group's beacons on the group's own port count.
    multicast({1, 2, 3});
    multicast(Bytes(600, 0xff));
    multicast(GroupWire::encodeBeacon({digestOf(groupspec()) + 1, 1, 9}));
    runFor(2 * NetGroup::kBeaconIntervalMs);
    EXPECT_EQ(a.neighbours(), 1u);
    EXPECT_EQ(c.neighbours(), 1u);
    EXPECT_EQ(otherName.neighbours(), 0u);
    EXPECT_EQ(otherAddress.neighbours(), 0u);
    EXPECT_TRUE(otherAddress.joined());
}

TEST_F(NetGroupTest, MemberThatLeavesIsDroppedAndANewOneIsFound) {
    Member a(groupspec());
    auto b = std::make_unique<Member>(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1; }));
    std::string leaving = b->id();

    b->group->close();
    // The broken link tells at once; no need to wait for the beacons to stop.
    ASSERT_TRUE(runUntil([&] { return a.count(kNeighbourOut) == 1; }, GroupLink::kKeepAliveMs));
    EXPECT_EQ(a.with(kNeighbourOut)[0].peerID, leaving);
    EXPECT_EQ(a.group->sendToAllNeighbors({{"message", "x"}}), "no route");
    b.reset();

    Member c(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && c.neighbours() == 1; }));
    EXPECT_EQ(a.with(kNeighbourIn).back().peerID, c.id());
}

TEST_F(NetGroupTest, NeighbourLivesWhileItsLinkCarriesTrafficAndGoesWhenTheLinkDies) {
    EventLoop manual{EventLoop::ClockKind::Manual};
    const std::string specifier = groupspec();
    Member a(specifier);
    ASSERT_TRUE(manual.runUntil([&] { return a.joined(); }, 1000));
    const auto digest = digestOf(specifier);

    // Not one beacon from member 0: its link alone makes it a neighbour and keeps it one.
    auto raw = std::make_unique<RawPeer>(a.group->localPort());
    raw->hello(digest, 0);
    ASSERT_TRUE(awaitNetwork(manual, [&] { return a.neighbours() == 1; }));
    const int span = int(3 * GroupLink::kIdleTimeoutMs / 1000);
    for (int second = 1; second <= span; ++second) {
        manual.advance(1000);
        raw->write(second == span / 2 ? frame(5, {0x81, 0xa1, 'm', 0xa1, 'x'}) : frame(0));
        settle(manual);
    }
    EXPECT_EQ(a.count(kNeighbourOut), 0u);
    ASSERT_EQ(a.count(kNotify), 1u);  // keep-alives are no records
    EXPECT_EQ(a.with(kNotify)[0].message->get("m").text(), "x");
    // Its side of the quiet link: the hello, then a keep-alive every so often and nothing else.
    ASSERT_FALSE(raw->closedByMember());
    const auto& got = raw->received;
    ASSERT_GT(got.size(), GroupWire::kHelloBytes);
    const std::size_t keepAlives = (got.size() - GroupWire::kHelloBytes) / GroupWire::kLengthBytes;
    EXPECT_EQ(got.size(), GroupWire::kHelloBytes + keepAlives * GroupWire::kLengthBytes);
    EXPECT_TRUE(std::all_of(got.begin() + GroupWire::kHelloBytes, got.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_GE(keepAlives, std::size_t(span * 1000 / (GroupLink::kKeepAliveMs + 250)));
    EXPECT_LE(keepAlives, std::size_t(span * 1000 / GroupLink::kKeepAliveMs) + 1);

    // Silent from now on: dropped once its link has heard nothing for the idle timeout.
    const double since = manual.now();
    ASSERT_TRUE(manual.runUntil([&] { return a.count(kNeighbourOut) == 1; }, 3 * GroupLink::kIdleTimeoutMs));
    EXPECT_GE(manual.now() - since, GroupLink::kIdleTimeoutMs);
    EXPECT_LE(manual.now() - since, GroupLink::kIdleTimeoutMs + 300);
    EXPECT_EQ(a.with(kNeighbourOut)[0].peerID, "0000000000000000");
    EXPECT_TRUE(awaitNetwork(manual, [&] { return raw->closedByMember(); }));

    // Back with a new link, then gone the moment that link closes.
    raw = std::make_unique<RawPeer>(a.group->localPort());
    raw->hello(digest, 0);
    ASSERT_TRUE(awaitNetwork(manual, [&] { return a.neighbours() == 1; }));
    EXPECT_EQ(a.count(kNeighbourIn), 2u);
    const double closedAt = manual.now();
    raw.reset();
    EXPECT_TRUE(awaitNetwork(manual, [&] { return a.count(kNeighbourOut) == 2; }));
    EXPECT_EQ(manual.now(), closedAt);
    EXPECT_EQ(a.neighbours(), 0u);
}

TEST_F(NetGroupTest, BeaconsAreFrequentWhileJoiningAndRareOnceLinked) {
    EventLoop manual{EventLoop::ClockKind::Manual};
    const std::string specifier = groupspec();
    const auto digest = digestOf(specifier);
    Member a(specifier);
    ASSERT_TRUE(manual.runUntil([&] { return a.joined(); }, 1000));
    const auto self = std::stoull(a.id(), nullptr, 16);
    if (self == 0 || self == ~std::uint64_t(0)) GTEST_SKIP() << "member id at the edge of the range";
    BeaconListener beacons(digest, self);
    // The beacons it sends within an answer's delay of hearing a newcomer `member`.
    auto beaconsAnswering = [&](std::uint64_t member) {
        multicast(GroupWire::encodeBeacon({digest, member, 9}));
        settle(manual);
        manual.advance(NetGroup::kAnswerDelayMs);
        settle(manual);
        return beacons.take();
    };

    // Alone: one a second. (Halfway between two, so what follows is told apart from them.)
    manual.advance(3500);
    settle(manual);
    EXPECT_GE(beacons.take(), 3);

    // A member with a smaller id must open the link, so its beacon is answered soon; one
    // with a larger id is linked to instead.
    EXPECT_EQ(beaconsAnswering(0), 1);
    RawPeer linked;
    asio::ip::tcp::acceptor larger(linked.io, asio::ip::tcp::endpoint(kLoopback, 0));
    larger.non_blocking(true);
    multicast(GroupWire::encodeBeacon({digest, ~std::uint64_t(0), larger.local_endpoint().port()}));
    ASSERT_TRUE(awaitNetwork(manual, [&] {
        asio::error_code ec;
        larger.accept(linked.socket, ec);
        return !ec;
    }));
    linked.hello(digest, ~std::uint64_t(0));
    ASSERT_TRUE(awaitNetwork(manual, [&] { return a.neighbours() == 1; }));
    EXPECT_EQ(beacons.take(), 0);
    // Joining with a neighbour, it beacons every second anyway and answers nobody: when a
    // whole party starts at once, answers would only crowd out the beacons.
    EXPECT_EQ(beaconsAnswering(1), 0);
    // The hub answers while joining too: a newcomer needs its link before any other.
    a.group->setHub(true);
    EXPECT_EQ(beaconsAnswering(1), 1);
    a.group->setHub(false);

    // Linked and past joining: one every few seconds, while the link is kept alive.
    auto keepLinked = [&](double ms) {
        for (double t = 0; t < ms; t += 1000) {
            manual.advance(1000);
            linked.write(frame(0));
            settle(manual);
        }
    };
    keepLinked(NetGroup::kJoiningMs);
    beacons.take();
    keepLinked(4 * NetGroup::kLinkedBeaconIntervalMs);
    const int rare = beacons.take();
    EXPECT_GE(rare, 3);
    EXPECT_LE(rare, 5);
    EXPECT_EQ(a.neighbours(), 1u);
    // Settled, it answers a newcomer that must link to it (a beacon of its own may fall in
    // the same moment).
    EXPECT_GE(beaconsAnswering(2), 1);

    // Alone again: back to one a second.
    linked.socket.close();
    ASSERT_TRUE(awaitNetwork(manual, [&] { return a.neighbours() == 0; }));
    beacons.take();
    manual.advance(3500);
    settle(manual);
    EXPECT_GE(beacons.take(), 3);
}

TEST_F(NetGroupTest, NewcomerToAFullGroupIsToldItIsRejected) {
    const std::string specifier = groupspec();
    Member a(specifier);
    ASSERT_TRUE(runUntil([&] { return a.joined(); }));
    const auto digest = digestOf(specifier);
    const auto self = std::stoull(a.id(), nullptr, 16);
    if (self > ~std::uint64_t(0) - 2 * NetGroup::kMaxMembers) GTEST_SKIP() << "member id too large for this test";

    // 256 members with larger ids fill `a`'s table: each announces a port of its own, `a`
    // links to it, and it answers with its hello. Batches stay under the pending-link limit.
    std::vector<std::unique_ptr<RawPeer>> full;
    auto announce = [&](std::uint64_t id, std::uint16_t port) { multicast(GroupWire::encodeBeacon({digest, id, port})); };
    // Linked members stay while their links carry something.
    auto keepAlive = [&] {
        for (auto& peer : full) peer->write(frame(0));
    };
    while (full.size() < NetGroup::kMaxMembers) {
        keepAlive();
        std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> ports;
        for (int i = 0; i < 16; ++i) {
            auto& io = full.emplace_back(std::make_unique<RawPeer>())->io;
            ports.push_back(std::make_unique<asio::ip::tcp::acceptor>(io, asio::ip::tcp::endpoint(kLoopback, 0)));
            ports.back()->non_blocking(true);
            announce(self + full.size(), ports.back()->local_endpoint().port());
        }
        std::size_t first = full.size() - ports.size();
        std::vector<bool> linked(ports.size(), false);
        ASSERT_TRUE(runUntil([&] {
            for (std::size_t i = 0; i < ports.size(); ++i) {
                asio::error_code ec;
                if (linked[i] || (ports[i]->accept(full[first + i]->socket, ec), ec)) continue;
                full[first + i]->hello(digest, self + first + i + 1);
                linked[i] = true;
            }
            return a.neighbours() == full.size();
        }, 3000)) << full.size();
    }
    keepAlive();

    // The newcomer hears nothing but the refusal of `a`, the member with the smallest id.
    Member b(specifier);
    ASSERT_TRUE(runUntil([&] { return b.count("NetGroup.Connect.Rejected") == 1; }));
    EXPECT_EQ(b.with("NetGroup.Connect.Rejected")[0].peerID, a.id());
    EXPECT_EQ(a.neighbours(), NetGroup::kMaxMembers);
    EXPECT_EQ(b.neighbours(), 0u);
    // Said once, however often it is refused.
    keepAlive();
    runFor(NetGroup::kBeaconIntervalMs + 300);
    EXPECT_EQ(b.count("NetGroup.Connect.Rejected"), 1u);

    // A refusal for someone else, or from another group, is ignored.
    Member c(specifier);
    ASSERT_TRUE(runUntil([&] { return c.joined(); }));
    const auto cId = std::stoull(c.id(), nullptr, 16);
    c.statuses.clear();
    multicast(GroupWire::encodeRefusal({digest, 1, cId + 1}));
    multicast(GroupWire::encodeRefusal({digest + 1, 1, cId}));
    multicast(GroupWire::encodeRefusal({digest, 1, cId}));
    ASSERT_TRUE(runUntil([&] { return c.count("NetGroup.Connect.Rejected") >= 1; }));
    EXPECT_EQ(c.with("NetGroup.Connect.Rejected")[0].peerID, "0000000000000001");
}

TEST_F(NetGroupTest, BadHellosAreRefused) {
    const std::string specifier = groupspec();
    Member a(specifier);
    ASSERT_TRUE(runUntil([&] { return a.joined(); }));
    const auto digest = digestOf(specifier);
    const auto self = std::stoull(a.id(), nullptr, 16);
    const auto port = a.group->localPort();

    // Opened first, so its hello timeout runs while the other cases do.
    RawPeer silent(port);
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"another group", GroupWire::encodeHello({digest + 1, 0})},
        {"its own id", GroupWire::encodeHello({digest, self})},
        {"a larger id, which should have waited for the member", GroupWire::encodeHello({digest, self + 1})},
        {"no hello at all", Bytes(GroupWire::kHelloBytes, 'x')},
    };
    if (self == ~0ull) cases.erase(cases.begin() + 2);
    for (const auto& [what, bytes] : cases) {
        RawPeer raw(port);
        raw.write(bytes);
        EXPECT_TRUE(runUntil([&] { return raw.closedByMember(); })) << what;
    }
    EXPECT_TRUE(runUntil([&] { return silent.closedByMember(); }, 2 * GroupLink::kHelloTimeoutMs));
    EXPECT_EQ(a.count(kNeighbourIn), 0u);
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, BadFramesCloseThatLinkOnly) {
    const std::string specifier = groupspec();
    Member a(specifier), b(specifier);
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && b.neighbours() == 1; }));
    const auto digest = digestOf(specifier);

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"length over the cap, nothing after it", frame(GroupWire::kMaxRecordBytes + 1)},
        {"length 4 GiB", frame(0xffffffff)},
        {"not a map", frame(2, {0x91, 0x01})},
        {"not MessagePack", frame(1, {0xc1})},
        {"nested value", frame(4, {0x81, 0xa1, 'a', 0x80})},
        {"bytes after the map", frame(2, {0x80, 0x00})},
        {"map claiming 4G entries", frame(5, {0xdf, 0xff, 0xff, 0xff, 0xff})},
        {"relay header over its largest size", frame(0x80000000u | (GroupWire::kMaxRelayBytes + 1))},
        // Version 1, one target announced, none there.
        {"relay header whose targets do not add up",
         frame(0x80000000u | 20, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1})},
        {"two relay headers in a row", [] {
             auto header = flat(GroupWire::relayFrame({1, 2, false, {}}));
             header.insert(header.end(), header.begin(), header.end());
             return header;
         }()},
        {"relay header in front of a keep-alive", [] {
             auto header = flat(GroupWire::relayFrame({1, 2, false, {}}));
             header.insert(header.end(), 4, 0);
             return header;
         }()},
    };
    std::uint64_t peer = 0;
    for (const auto& [what, bytes] : cases) {
        RawPeer raw(a.group->localPort());
        raw.hello(digest, peer++);
        ASSERT_TRUE(runUntil([&] { return a.neighbours() == 2; })) << what;
        raw.write(bytes);
        EXPECT_TRUE(runUntil([&] { return raw.closedByMember(); })) << what;
        EXPECT_TRUE(runUntil([&] { return a.neighbours() == 1; })) << what;
    }
    EXPECT_EQ(a.count(kNotify), 0u);

    // The real neighbour never noticed.
    b.group->sendToAllNeighbors({{"message", "noch da"}});
    ASSERT_TRUE(runUntil([&] { return a.count(kNotify) == 1; }));
    EXPECT_EQ(b.count(kNeighbourOut), 0u);
    EXPECT_EQ(errors, 0);
}

TEST_F(NetGroupTest, ListenersMayThrowOrDestroyTheGroup) {
    Member a(groupspec()), b(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && b.neighbours() == 1; }));

    // A throwing listener costs its own event only.
    b.onStatus = [](NetStatusEvent& e) {
        if (e.info.code == kNotify) throw std::runtime_error("listener fault");
    };
    a.group->sendToAllNeighbors({{"n", 1}});
    a.group->sendToAllNeighbors({{"n", 2}});
    ASSERT_TRUE(runUntil([&] { return b.count(kNotify) == 2; }));
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(b.neighbours(), 1u);

    // Destroyed by its own listener, with more records already on the way.
    b.onStatus = [&](NetStatusEvent& e) {
        if (e.info.code == kNotify) b.group.reset();
    };
    for (int n = 3; n <= 5; ++n) a.group->sendToAllNeighbors({{"n", n}});
    ASSERT_TRUE(runUntil([&] { return a.count(kNeighbourOut) == 1; }));
    EXPECT_EQ(b.count(kNotify), 3u);
    EXPECT_EQ(errors, 2);
}

}  // namespace
