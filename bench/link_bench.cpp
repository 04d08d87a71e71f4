// Ping to pong through two processes on loopback: this process's peer-group client and the
// real tavoserve binary, as a phone checks for the server (without its one-second timer).
#include "tavoserve_process.h"

#include "platform/core/EventLoop.h"
#include "platform/net/NetworkSettings.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using C = TavoserveConstants;

void BM_PingPongRoundTrip(benchmark::State& state) {
    platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
    platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
    // A group of its own, apart from any party on this machine.
    std::string group = "tavolex-bench-" + std::to_string(getpid());
    TavoserveProcess server(TAVOSERVE_BIN, {"--interface", "127.0.0.1", "--group", group});
    P2PClient phone(group, "bench-phone", "Bench");
    int pongs = 0;
    // Taken in the listener: the loop may go on waiting for other work before it returns.
    std::chrono::steady_clock::time_point pongAt;
    phone.addEventListener(P2PEvent::MESSAGE_RECEIVED, [&](platform::Event& e) {
        const auto& m = *static_cast<P2PEvent&>(e).message();
        if (m.receip() != "bench-phone" || m.message() != C::ECHO_RECEIVED) return;
        ++pongs;
        pongAt = std::chrono::steady_clock::now();
    });

    bool up = loop.runUntil(
        [&] {
            try {
                phone.sendText(C::ECHO_SENT, C::USERNAME);
            } catch (const std::logic_error&) {
            }
            return loop.runUntil([&] { return pongs > 0; }, 200);
        },
        15000);
    if (!up) {
        state.SkipWithError("tavoserve did not answer");
        return;
    }
    loop.runUntil([] { return false; }, 300);

    std::vector<double> samples;
    for (auto _ : state) {
        int before = pongs;
        auto start = std::chrono::steady_clock::now();
        phone.sendText(C::ECHO_SENT, C::USERNAME);
        if (!loop.runUntil([&] { return pongs > before; }, 5000)) {
            state.SkipWithError("pong lost");
            break;
        }
        double seconds = std::chrono::duration<double>(pongAt - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        // Keeps the server's output pipe from filling up.
        server.lines();
    }
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1e3;
    state.counters["p99_ms"] = samples[samples.size() * 99 / 100] * 1e3;
}
BENCHMARK(BM_PingPongRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
