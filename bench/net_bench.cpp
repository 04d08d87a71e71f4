// Records through a peer group against a plain TCP copy of the same bytes on the same loop,
// as throughput ratios from paired runs (one 10 MiB record, one 1 KiB record, bursts of
// 1000 x 1 KiB on fresh link pairs and 1000 x 64 B), and how long a new member takes to
// become a neighbour. Loopback only.
#include "platform/core/EventLoop.h"
#include "platform/net/GroupSpecifier.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetGroup.h"
#include "platform/net/NetStatusEvent.h"
#include "platform/net/NetworkSettings.h"

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using namespace platform;

namespace {

constexpr std::size_t kRecordBytes = std::size_t(10) << 20;

std::string benchGroupspec() {
    GroupSpecifier specifier("tavolex-bench-" + std::to_string(getpid()));
    specifier.setPostingEnabled(true);
    specifier.setRoutingEnabled(true);
    specifier.setObjectReplicationEnabled(true);
    specifier.setIpMulticastMemberUpdatesEnabled(true);
    specifier.addIPMulticastAddress("225.225.0.1:47312");
    return specifier.groupspecWithoutAuthorizations();
}

// A joined member that counts the records it receives.
struct BenchMember {
    BenchMember(EventLoop& loop, const std::string& groupspec) {
        connection.connect("rtmfp:");
        if (!loop.runUntil([&] { return connection.connected(); }, 5000)) throw std::runtime_error("no connection");
        group = std::make_unique<NetGroup>(connection, groupspec);
        group->addEventListener(NetStatusEvent::NET_STATUS, [this](Event& e) {
            if (static_cast<NetStatusEvent&>(e).info.code == "NetGroup.SendTo.Notify") ++received;
        });
    }
    NetConnection connection;
    std::unique_ptr<NetGroup> group;
    int received = 0;
};

void requireNeighbours(EventLoop& loop, BenchMember& a, BenchMember& b) {
    if (!loop.runUntil([&] { return a.group->neighborCount() == 1 && b.group->neighborCount() == 1; }, 5000))
        throw std::runtime_error("members did not meet");
}

// One plain TCP connection on the loop, the yardstick for a group's link.
struct TcpPair {
    explicit TcpPair(asio::io_context& io) : acceptor(io, {asio::ip::address_v4::loopback(), 0}), sender(io), receiver(io) {
        sender.connect(acceptor.local_endpoint());
        acceptor.accept(receiver);
        sender.set_option(asio::ip::tcp::no_delay(true));
        receiver.set_option(asio::ip::tcp::no_delay(true));
        sender.non_blocking(true);
    }
    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::socket sender, receiver;
};

// What one run moves: `count` records of `size` bytes each.
struct Load {
    std::size_t count;
    std::size_t size;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The records through a group: sent one by one as the application sends them, timed until
// the last has been handed to the receiving member's listeners.
double groupRun(EventLoop& loop, BenchMember& a, BenchMember& b, const Load& load) {
    auto bytes = std::make_shared<ByteArray>(std::vector<std::uint8_t>(load.size, 0x5a));
    PropertyBag record{{"type", "fileMessage"}, {"fileName", "song.mp3"}, {"bytes", bytes}};
    int target = b.received + int(load.count);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < load.count; ++i) a.group->sendToAllNeighbors(record);
    if (!loop.runUntil([&] { return b.received >= target; }, 20000)) throw std::runtime_error("records lost");
    return seconds(start);
}

// The same bytes as a plain TCP copy: one write per record as far as the socket takes them,
// the reader taking what comes into a fresh buffer per record, as a received record gets one.
double tcpRun(EventLoop& loop, TcpPair& tcp, const Load& load) {
    std::vector<std::uint8_t> out(load.size, 0x5a);
    const std::size_t total = load.count * load.size;
    std::size_t got = 0, sent = 0, offset = 0;
    std::vector<std::uint8_t> in;
    std::function<void()> readMore = [&] {
        if (got % load.size == 0) in = std::vector<std::uint8_t>(load.size);
        std::size_t at = got % load.size;
        tcp.receiver.async_read_some(asio::buffer(in.data() + at, load.size - at),
                                     [&](const asio::error_code& ec, std::size_t n) {
                                         if (ec) return;
                                         got += n;
                                         if (got < total) readMore();
                                     });
    };
    std::function<void()> writeMore = [&] {
        while (sent < load.count) {
            asio::error_code ec;
            offset += tcp.sender.write_some(asio::buffer(out.data() + offset, load.size - offset), ec);
            if (ec == asio::error::would_block)
                return tcp.sender.async_wait(asio::socket_base::wait_write, [&](const asio::error_code& err) {
                    if (!err) writeMore();
                });
            if (ec) return;
            if (offset == load.size) {
                offset = 0;
                ++sent;
            }
        }
    };
    auto start = std::chrono::steady_clock::now();
    writeMore();
    readMore();
    if (!loop.runUntil([&] { return got == total; }, 20000)) throw std::runtime_error("copy stalled");
    return seconds(start);
}

// Throughput of a group's link as a share of a plain TCP copy's. Each iteration takes one
// link pair (made anew with `fresh`, since a slow link pair would stay slow) and runs
// kRounds paired runs on it, group and copy in turn; the pair's ratio is the copy's best
// time over the group's best. On a shared machine any single run may lose whole scheduler
// ticks to other processes, on either side; a pair that is itself slow (stalled
// acknowledgements, a small window) is slow in every round and so still shows. Reported:
// the median pair, the worst pair, and for candour the median and the worst single run (the
// older reading, in which any lost tick makes a slow "pair"). Without `fresh`, the rounds of
// each iteration form a block on the one link pair and count as a pair.
constexpr int kRounds = 5;

void ratioToTcp(benchmark::State& state, const Load& load, bool fresh) {
    EventLoop loop(EventLoop::ClockKind::Real);
    NetworkSettings::setInterfaceAddress("127.0.0.1");
    const std::string specifier = benchGroupspec();
    std::unique_ptr<BenchMember> a, b;
    std::unique_ptr<TcpPair> tcp;
    std::vector<double> pairs, runs;
    for (auto _ : state) {
        if (!a || fresh) {
            b.reset();
            a.reset();
            a = std::make_unique<BenchMember>(loop, specifier);
            b = std::make_unique<BenchMember>(loop, specifier);
            requireNeighbours(loop, *a, *b);
            tcp = std::make_unique<TcpPair>(loop.io());
        }
        try {
            double bestGroup = 1e9, bestTcp = 1e9;
            for (int round = 0; round < kRounds; ++round) {
                bool groupFirst = round % 2 == 0;
                double g = groupFirst ? groupRun(loop, *a, *b, load) : 0;
                double t = tcpRun(loop, *tcp, load);
                if (!groupFirst) g = groupRun(loop, *a, *b, load);
                runs.push_back(t / g);
                bestGroup = std::min(bestGroup, g);
                bestTcp = std::min(bestTcp, t);
            }
            state.SetIterationTime(bestGroup);
            pairs.push_back(bestTcp / bestGroup);
        } catch (const std::runtime_error& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    if (pairs.empty()) return;
    std::sort(pairs.begin(), pairs.end());
    state.counters[fresh ? "pairs" : "blocks"] = double(pairs.size());
    state.counters["ratio_to_tcp"] = pairs[pairs.size() / 2];
    state.counters["worst_pair"] = pairs.front();
    std::sort(runs.begin(), runs.end());
    state.counters["median_run"] = runs[runs.size() / 2];
    state.counters["worst_run"] = runs.front();
    state.SetBytesProcessed(std::int64_t(state.iterations() * load.count * load.size));
}

void BM_Record10MiB(benchmark::State& state) { ratioToTcp(state, {1, kRecordBytes}, false); }
void BM_Record1KiB(benchmark::State& state) { ratioToTcp(state, {1, 1024}, false); }
void BM_Burst1000x1KiBOnFreshLinks(benchmark::State& state) { ratioToTcp(state, {1000, 1024}, true); }
void BM_Burst1000x64B(benchmark::State& state) { ratioToTcp(state, {1000, 64}, false); }

void BM_NewMemberBecomesNeighbour(benchmark::State& state) {
    EventLoop loop(EventLoop::ClockKind::Real);
    NetworkSettings::setInterfaceAddress("127.0.0.1");
    const std::string specifier = benchGroupspec();
    BenchMember a(loop, specifier);
    for (auto _ : state) {
        NetConnection connection;
        connection.connect("rtmfp:");
        loop.runUntil([&] { return connection.connected(); }, 5000);
        auto start = std::chrono::steady_clock::now();
        NetGroup b(connection, specifier);
        if (!loop.runUntil([&] { return a.group->neighborCount() == 1 && b.neighborCount() == 1; }, 5000))
            state.SkipWithError("no neighbour");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        b.close();
        loop.runUntil([&] { return a.group->neighborCount() == 0; }, 5000);
    }
}

}  // namespace

// Iterations are link pairs (or blocks of rounds on one pair), kRounds paired runs each.
BENCHMARK(BM_Record10MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Record1KiB)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_Burst1000x1KiBOnFreshLinks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Burst1000x64B)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_NewMemberBecomesNeighbour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
