#include "platform/core/EventLoop.h"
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

#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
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
    void write(const Bytes& bytes) { asio::write(socket, asio::buffer(bytes)); }
    void hello(std::uint64_t digest, std::uint64_t member) { write(GroupWire::encodeHello({digest, member})); }
    // Whether the member has closed the link; never blocks.
    bool closedByMember() {
        socket.non_blocking(true);
        std::array<char, 4096> sink;
        for (;;) {
            asio::error_code ec;
            socket.read_some(asio::buffer(sink), ec);
            if (ec == asio::error::would_block) return false;
            if (ec) return true;
        }
    }

    asio::io_context io;
    asio::ip::tcp::socket socket{io};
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
    ASSERT_TRUE(runUntil([&] { return a.count(kNeighbourOut) == 1; }, NetGroup::kMemberTimeoutMs / 2));
    EXPECT_EQ(a.with(kNeighbourOut)[0].peerID, leaving);
    EXPECT_EQ(a.group->sendToAllNeighbors({{"message", "x"}}), "no route");
    b.reset();

    Member c(groupspec());
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1 && c.neighbours() == 1; }));
    EXPECT_EQ(a.with(kNeighbourIn).back().peerID, c.id());
}

TEST_F(NetGroupTest, SilentMemberIsDroppedAndFoundAgainWhenItsBeaconsReturn) {
    const std::string specifier = groupspec();
    Member a(specifier);
    ASSERT_TRUE(runUntil([&] { return a.joined(); }));
    const auto digest = digestOf(specifier);

    // Member 0 is smaller than any other, so it is the one that opens the link.
    auto announce = [&] { multicast(GroupWire::encodeBeacon({digest, 0, 9})); };
    announce();
    auto raw = std::make_unique<RawPeer>(a.group->localPort());
    raw->hello(digest, 0);
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1; }));
    EXPECT_EQ(a.with(kNeighbourIn)[0].peerID, "0000000000000000");

    // Its link stays up, but without beacons it is gone after the member timeout.
    double since = loop.now();
    ASSERT_TRUE(runUntil([&] { return a.count(kNeighbourOut) == 1; }, 3 * NetGroup::kMemberTimeoutMs));
    EXPECT_GE(loop.now() - since, NetGroup::kMemberTimeoutMs - NetGroup::kBeaconIntervalMs);
    EXPECT_TRUE(runUntil([&] { return raw->closedByMember(); }));

    announce();
    raw = std::make_unique<RawPeer>(a.group->localPort());
    raw->hello(digest, 0);
    ASSERT_TRUE(runUntil([&] { return a.neighbours() == 1; }));
    EXPECT_EQ(a.count(kNeighbourIn), 2u);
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
    while (full.size() < NetGroup::kMaxMembers) {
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
    for (std::size_t i = 0; i < full.size(); ++i) announce(self + i + 1, 9);

    // The newcomer hears nothing but the refusal of `a`, the member with the smallest id.
    Member b(specifier);
    ASSERT_TRUE(runUntil([&] { return b.count("NetGroup.Connect.Rejected") == 1; }));
    EXPECT_EQ(b.with("NetGroup.Connect.Rejected")[0].peerID, a.id());
    EXPECT_EQ(a.neighbours(), NetGroup::kMaxMembers);
    EXPECT_EQ(b.neighbours(), 0u);
    // Said once, however often it is refused.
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
        {"empty frame", frame(0)},
        {"not a map", frame(2, {0x91, 0x01})},
        {"not MessagePack", frame(1, {0xc1})},
        {"nested value", frame(4, {0x81, 0xa1, 'a', 0x80})},
        {"bytes after the map", frame(2, {0x80, 0x00})},
        {"map claiming 4G entries", frame(5, {0xdf, 0xff, 0xff, 0xff, 0xff})},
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
