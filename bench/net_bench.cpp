// A 10 MiB record through a peer group against a plain TCP copy of the same bytes on the
// same loop, and how long a new member takes to become a neighbour. Loopback only.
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

#include <chrono>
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

void BM_GroupRecord10MiB(benchmark::State& state) {
    EventLoop loop(EventLoop::ClockKind::Real);
    NetworkSettings::setInterfaceAddress("127.0.0.1");
    const std::string specifier = benchGroupspec();
    BenchMember a(loop, specifier), b(loop, specifier);
    requireNeighbours(loop, a, b);

    auto bytes = std::make_shared<ByteArray>(std::vector<std::uint8_t>(kRecordBytes, 0x5a));
    PropertyBag record{{"type", "fileMessage"}, {"fileName", "song.mp3"}, {"bytes", bytes}};
    for (auto _ : state) {
        int before = b.received;
        a.group->sendToAllNeighbors(record);
        if (!loop.runUntil([&] { return b.received > before; }, 10000)) state.SkipWithError("record lost");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kRecordBytes));
}

void BM_PlainTcpCopy10MiB(benchmark::State& state) {
    EventLoop loop(EventLoop::ClockKind::Real);
    auto& io = loop.io();
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket sender(io), receiver(io);
    sender.connect(acceptor.local_endpoint());
    acceptor.accept(receiver);
    sender.set_option(asio::ip::tcp::no_delay(true));

    std::vector<std::uint8_t> out(kRecordBytes, 0x5a);
    for (auto _ : state) {
        // The receiver gets a fresh buffer each time, as a received record does.
        std::vector<std::uint8_t> in(kRecordBytes);
        bool written = false, read = false;
        asio::async_write(sender, asio::buffer(out), [&](const asio::error_code&, std::size_t) { written = true; });
        asio::async_read(receiver, asio::buffer(in), [&](const asio::error_code&, std::size_t) { read = true; });
        if (!loop.runUntil([&] { return written && read; }, 10000)) state.SkipWithError("copy stalled");
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kRecordBytes));
}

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

BENCHMARK(BM_GroupRecord10MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTcpCopy10MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewMemberBecomesNeighbour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
