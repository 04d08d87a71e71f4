// A hostile guest against the real tavoserve on loopback: each attack runs on a thread of its
// own from 127.0.0.2 (the honest phone speaks from 127.0.0.1) while an honest phone joins, and
// the server must stay within its bounds: memory, an answer for the honest phone, and CPU per
// hostile record.
#include "tavoserve_process.h"

#include "support/DemoMedia.h"
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/net/GroupBeacon.h"
#include "platform/net/GroupSpecifier.h"
#include "platform/net/GroupWire.h"
#include "platform/net/NetworkSettings.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/events/P2PEvent.h"

#include <asio/ip/multicast.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using platform::EventLoop;
using platform::GroupWire;
using platform::PropertyBag;
using C = TavoserveConstants;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds run several times slower and keep freed memory in quarantine.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr double kSlowdown = kSanitized ? 5 : 1;
constexpr double kPongBoundMs = 2000 * kSlowdown;
constexpr long kRssGrowthBoundKb = 400 * 1024;
const auto kAttacker = asio::ip::make_address_v4("127.0.0.2");
const auto kLoopback = asio::ip::address_v4::loopback();

long rssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// What a hostile guest says by hand, blocking, from 127.0.0.2.
struct Hostile {
    std::uint64_t digest = 0;
    std::uint16_t serverPort = 0;
    asio::io_context io;
    asio::ip::udp::socket beacons{io};

    Hostile(std::uint64_t groupDigest, std::uint16_t port) : digest(groupDigest), serverPort(port) {
        beacons.open(asio::ip::udp::v4());
        beacons.bind({kLoopback, 0});
        beacons.set_option(asio::ip::multicast::outbound_interface(kLoopback));
        beacons.set_option(asio::ip::multicast::enable_loopback(true));
    }
    ~Hostile() {
        keeping = false;
        if (keeper.joinable()) keeper.join();
    }
    // Beacons for `member` every half second from now on, as a real member sends them.
    void keepAlive(std::uint64_t member) {
        keeper = std::thread([this, member] {
            Hostile own(digest, serverPort);
            while (keeping) {
                own.beacon(member);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    }
    std::atomic<bool> keeping{true};
    std::thread keeper;
    // Says `member` is here and accepts links at a port where nobody listens.
    void beacon(std::uint64_t member) {
        auto datagram = GroupWire::encodeBeacon({digest, member, 9});
        asio::error_code ec;
        beacons.send_to(asio::buffer(datagram), asio::ip::udp::endpoint(asio::ip::make_address_v4("225.225.0.1"), 30303),
                        0, ec);
    }
    asio::ip::tcp::socket link(int receiveBuffer = 0) {
        asio::ip::tcp::socket s(io);
        s.open(asio::ip::tcp::v4());
        s.bind({kAttacker, 0});
        if (receiveBuffer) s.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        s.connect({kLoopback, serverPort});
        return s;
    }
    // A link that has said hello as `member`.
    asio::ip::tcp::socket member(std::uint64_t member, int receiveBuffer = 0) {
        auto s = link(receiveBuffer);
        asio::write(s, asio::buffer(GroupWire::encodeHello({digest, member})));
        return s;
    }
    static void send(asio::ip::tcp::socket& s, const PropertyBag& record) {
        auto frame = GroupWire::encodeRecord(record);
        for (const auto& piece : frame->pieces()) asio::write(s, asio::buffer(piece.data, piece.size));
    }
};

PropertyBag request(const std::string& token) {
    return {{"type", "textMessage"}, {"user", "evil"}, {"message", token}, {"receip", C::USERNAME}, {"data", ""}};
}

PropertyBag file(const std::string& name, std::size_t size) {
    return {{"type", "fileMessage"},
            {"user", "evil"},
            {"receip", "receiveAll"},
            {"fileName", name},
            {"bytes", std::make_shared<platform::ByteArray>(std::vector<std::uint8_t>(size, 'j'))}};
}

class AttackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = std::make_unique<DemoMedia>(MAKE_DEMO_MEDIA); }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override {
        platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
        static int n = 0;
        group = "tavolex-attack-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        inbox = work.path() / "inbox";
        server = std::make_unique<TavoserveProcess>(
            TAVOSERVE_BIN, std::vector<std::string>{"--interface", "127.0.0.1", "--group", group, "--songs",
                                                    media->songs().string(), "--sounds", media->sounds().string(),
                                                    "--inbox", inbox.string()});
        digest = platform::GroupSpecifier::fromGroupspec(P2PClient::groupspec(group)).digest();
        // The server's member id and port, from its beacon.
        auto listen = platform::GroupBeacon::open(loop.io(), {asio::ip::make_address_v4("225.225.0.1"), 30303},
                                                  {kLoopback});
        listen->start([this](const std::uint8_t* data, std::size_t size, const asio::ip::udp::endpoint&) {
            auto b = GroupWire::decodeBeacon(data, size);
            if (b && b->digest == digest) {
                serverId = b->member;
                serverPort = b->port;
            }
        });
        ASSERT_TRUE(loop.runUntil([&] { return serverPort != 0; }, 10000));
        listen->close();
        // Forged ids below the server's: it waits for their links instead of opening its own.
        ASSERT_GT(serverId, 1u << 20);
        baseRss = rssKb(server->pid());
    }

    void TearDown() override {
        stop = true;
        if (attacker.joinable()) attacker.join();
        EXPECT_EQ(server->stop(), 0);
    }

    // Runs `attack` on a thread of its own; it should end soon after `stop` is set.
    void launch(std::function<void(Hostile&)> attack) {
        attacker = std::thread([this, attack] {
            Hostile h(digest, serverPort);
            try {
                attack(h);
            } catch (const std::system_error&) {
                // The server closed a link the attack still used: that is its defence.
            }
            attackDone = true;
        });
    }

    // Runs the loop for `ms`, reading the server's output and noting its memory.
    void run(double ms) {
        auto end = Clock::now() + std::chrono::microseconds(long(ms * 1000));
        while (Clock::now() < end) {
            loop.runUntil([] { return false; }, 20);
            server->lines();
            maxRss = std::max(maxRss, rssKb(server->pid()));
        }
    }

    // The time from a new phone's start to its first pong, pinging as the shell does; a
    // negative time when none came within 15 s.
    double honestPong() {
        static int n = 0;
        std::string peer = "honest-" + std::to_string(++n);
        auto start = Clock::now();
        P2PClient phone(group, peer, "Honest");
        bool pong = false;
        phone.addEventListener(P2PEvent::MESSAGE_RECEIVED, [&](platform::Event& e) {
            auto m = static_cast<P2PEvent&>(e).message();
            if (m->receip() == peer && m->message() == C::ECHO_RECEIVED) pong = true;
        });
        while (!pong && Clock::now() - start < std::chrono::seconds(15)) {
            try {
                phone.sendText(C::ECHO_SENT, C::USERNAME);
            } catch (const std::logic_error&) {
            }
            for (int i = 0; i < 10 && !pong; ++i) run(10);
        }
        if (!pong) return -1;
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::cout << "honest phone ponged after " << ms << " ms" << std::endl;
        return ms;
    }

    void expectMemoryBound() {
        if (kSanitized) return;
        EXPECT_LT(maxRss - baseRss, kRssGrowthBoundKb) << "tavoserve grew from " << baseRss << " kB";
    }

    // Waits until the server has printed `count` lines starting with `prefix`.
    bool printed(const std::string& prefix, std::size_t count, double ms = 60000) {
        auto end = Clock::now() + std::chrono::microseconds(long(ms * 1000));
        while (Clock::now() < end) {
            std::size_t seen = 0;
            for (const auto& l : server->lines()) seen += l.rfind(prefix, 0) == 0;
            if (seen >= count) return true;
            run(20);
        }
        return false;
    }

    static inline std::unique_ptr<DemoMedia> media;
    EventLoop loop{EventLoop::ClockKind::Real};
    TempDir work;
    fs::path inbox;
    std::string group;
    std::unique_ptr<TavoserveProcess> server;
    std::uint64_t digest = 0;
    std::uint64_t serverId = 0;
    std::uint16_t serverPort = 0;
    long baseRss = 0;
    long maxRss = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> attackDone{false};
    std::thread attacker;
};

TEST_F(AttackTest, StalledBigBodiesStayWithinTheBudget) {
    // 32 forged members, kept alive by beacons, each sending most of a 63 MiB file and then
    // nothing more.
    launch([this](Hostile& h) {
        constexpr std::size_t kBody = std::size_t(63) << 20;
        std::vector<asio::ip::tcp::socket> links;
        std::vector<std::size_t> sent;
        for (std::uint64_t id = 1; id <= 32; ++id) {
            h.beacon(id);
            links.push_back(h.member(id));
            links.back().non_blocking(true);
            // A map of one byte value: the body's header, then the value's bytes.
            std::vector<std::uint8_t> head = {0x00, 0x00, 0x00, 0x00, 0x81, 0xa5, 'b', 'y', 't', 'e', 's', 0xc6};
            for (int i = 0; i < 4; ++i) head[i] = std::uint8_t(kBody >> (24 - 8 * i));
            for (int i = 0; i < 4; ++i) head.push_back(std::uint8_t((kBody - 12) >> (24 - 8 * i)));
            asio::write(links.back(), asio::buffer(head));
            sent.push_back(0);
        }
        std::vector<std::uint8_t> chunk(std::size_t(1) << 20, 'x');
        auto nextBeacon = Clock::now();
        while (!stop) {
            bool busy = false;
            for (std::size_t i = 0; i < links.size(); ++i) {
                if (!links[i].is_open() || sent[i] + 1 >= kBody - 12) continue;
                asio::error_code ec;
                std::size_t n = links[i].write_some(
                    asio::buffer(chunk.data(), std::min(chunk.size(), kBody - 13 - sent[i])), ec);
                if (ec == asio::error::would_block) continue;
                if (ec) {
                    links[i].close();
                    continue;
                }
                sent[i] += n;
                busy = true;
            }
            if (Clock::now() >= nextBeacon) {
                for (std::uint64_t id = 1; id <= 32; ++id) h.beacon(id);
                nextBeacon = Clock::now() + std::chrono::milliseconds(500);
            }
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    run(3000);
    double pong = honestPong();
    EXPECT_GE(pong, 0);
    EXPECT_LT(pong, kPongBoundMs);
    run(3000);
    expectMemoryBound();
}

TEST_F(AttackTest, PeerThatDoesNotReadIsDropped) {
    std::atomic<bool> dropped{false};
    launch([this, &dropped](Hostile& h) {
        h.keepAlive(1);
        auto s = h.member(1, 4096);
        PropertyBag ask = request(C::ECHO_SONGLIST_REQUEST);
        std::vector<std::uint8_t> batch;
        auto frame = GroupWire::encodeRecord(ask);
        for (int i = 0; i < 1000; ++i)
            for (const auto& piece : frame->pieces()) batch.insert(batch.end(), piece.data, piece.data + piece.size);
        // Requests in thousands until the server gives up on the link (a few hundred
        // thousand answers fill what a link may hold).
        asio::error_code ec;
        for (int sent = 0; sent < 2000 && !stop && !ec; ++sent) asio::write(s, asio::buffer(batch), ec);
        dropped = bool(ec);
    });
    double pong = honestPong();
    EXPECT_GE(pong, 0);
    EXPECT_LT(pong, kPongBoundMs);
    auto end = Clock::now() + std::chrono::seconds(long(90 * kSlowdown));
    while (!attackDone && Clock::now() < end) run(100);
    EXPECT_TRUE(dropped);
    expectMemoryBound();
}

TEST_F(AttackTest, BeaconFloodDoesNotKeepAPhoneOut) {
    launch([this](Hostile& h) {
        // Ids on both sides of the server's, so it also tries links of its own to them.
        std::vector<std::uint64_t> ids;
        for (std::uint64_t i = 0; i < 300; ++i) ids.push_back(i % 2 ? 1000 + i : ~std::uint64_t(0) - i);
        while (!stop) {
            for (auto id : ids) h.beacon(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    run(2000);
    double pong = honestPong();
    EXPECT_GE(pong, 0);
    EXPECT_LT(pong, kPongBoundMs);
}

TEST_F(AttackTest, SlowHellosDoNotHoldEveryPlace) {
    launch([this](Hostile& h) {
        // 70 links that say half a hello, each opened again as soon as it is closed.
        const auto half = GroupWire::encodeHello({digest, 5});
        std::vector<asio::ip::tcp::socket> links;
        for (int i = 0; i < 70; ++i) links.push_back(h.link());
        while (!stop) {
            for (auto& l : links) {
                asio::error_code ec;
                char probe;
                l.non_blocking(true);
                l.read_some(asio::buffer(&probe, 1), ec);
                if (ec && ec != asio::error::would_block) {
                    l.close();
                    l = h.link();
                }
                asio::write(l, asio::buffer(half.data(), 10), ec);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    run(1000);
    double pong = honestPong();
    EXPECT_GE(pong, 0);
    EXPECT_LT(pong, kPongBoundMs);
}

TEST_F(AttackTest, ConnectionBurstDoesNotShutNewLinksOut) {
    // Each connection is a descriptor here until the server closes it.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit before = limit;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    const int burst = int(std::min<rlim_t>(10000, limit.rlim_cur > 200 ? limit.rlim_cur - 200 : 0));
    ASSERT_GT(burst, 500) << "too few descriptors for a burst";
    launch([burst, this](Hostile& h) {
        std::vector<asio::ip::tcp::socket> links;
        for (int i = 0; i < burst && !stop; ++i) {
            asio::error_code ec;
            asio::ip::tcp::socket s(h.io);
            s.open(asio::ip::tcp::v4(), ec);
            if (!ec) s.bind({kAttacker, 0}, ec);
            if (!ec) s.connect({kLoopback, serverPort}, ec);
            if (!ec) links.push_back(std::move(s));
        }
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    run(300);
    double pong = honestPong();
    EXPECT_GE(pong, 0);
    EXPECT_LT(pong, kPongBoundMs);
    stop = true;
    attacker.join();
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST_F(AttackTest, HugeNamesCostLittleAndPrintShortLines) {
    ASSERT_GE(honestPong(), 0);
    double cpuBefore = cpuSeconds(server->pid());
    launch([this](Hostile& h) {
        h.keepAlive(1);
        auto s = h.member(1);
        std::string name(std::size_t(60) << 20, '\x01');
        for (int i = 0; i < 3; ++i) Hostile::send(s, file(name, 100));
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    ASSERT_TRUE(printed("file\tevil\t", 3));
    double perRecord = (cpuSeconds(server->pid()) - cpuBefore) / 3;
    std::cout << "CPU per huge-name record: " << perRecord << " s" << std::endl;
    // Receiving 60 MiB and copying it a few times costs well under a second; escaping or
    // writing the whole name (what this guards against) costs several. The bound leaves room
    // for a busy machine, where the same work takes more processor time.
    EXPECT_LT(perRecord, 2.0 * kSlowdown);
    for (const auto& line : server->lines()) EXPECT_LT(line.size(), 1024u);
    double pong = honestPong();
    EXPECT_GE(pong, 0);
    EXPECT_LT(pong, kPongBoundMs);
}

TEST_F(AttackTest, ManySameNamedFilesAreKeptInConstantTimeEach) {
    ASSERT_GE(honestPong(), 0);
    double cpuBefore = cpuSeconds(server->pid());
    constexpr int kFiles = 8000;
    launch([this](Hostile& h) {
        h.keepAlive(1);
        auto s = h.member(1);
        for (int i = 0; i < kFiles && !stop; ++i) Hostile::send(s, file("x.jpg", 64));
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    ASSERT_TRUE(printed("file\tevil\tx.jpg\t", kFiles, 120000));
    // Trying every numbered name before a free one took seconds per file near the end.
    EXPECT_LT(cpuSeconds(server->pid()) - cpuBefore, 20.0 * kSlowdown);
    EXPECT_TRUE(fs::exists(inbox / "x.jpg"));
    EXPECT_TRUE(fs::exists(inbox / ("x-" + std::to_string(kFiles - 1) + ".jpg")));
    double pong = honestPong();
    EXPECT_GE(pong, 0);
    EXPECT_LT(pong, kPongBoundMs);
}

}  // namespace
