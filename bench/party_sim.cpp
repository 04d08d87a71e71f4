// A party of N simulated phones (the application's own client, all in this process) around
// the real tavoserve on 127.0.0.1, in a group of its own: how long until every phone has its
// pong, the song-list reply times while every phone asks every 3 s, and what tavoserve sends
// against what the phones' own answers need.
// With WAVE, that many more phones then join at once, and how long until each has its pong.
//   party_sim [PHONES] [SECONDS] [WAVE]     (defaults: 50 phones, 10 s of requests, no wave)
#include "tavoserve_process.h"

#include "support/DemoMedia.h"
#include "platform/core/EventLoop.h"
#include "platform/net/GroupWire.h"
#include "platform/net/NetworkSettings.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using C = TavoserveConstants;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct SimPhone {
    SimPhone(const std::string& group, int n) : peer("sim-" + std::to_string(n)), client(group, peer, peer) {
        client.addEventListener(P2PEvent::MESSAGE_RECEIVED, [this](platform::Event& e) {
            const auto& m = *static_cast<P2PEvent&>(e).message();
            if (m.user() != C::USERNAME) return;
            // What tavoserve sent this phone, and what of it was this phone's own.
            auto bytes = static_cast<long long>(platform::GroupWire::encodeRecord(m.toPropertyBag())->size());
            fromServer += bytes;
            if (m.receip() != peer) return;
            answerBytes += bytes;
            if (m.message() == C::ECHO_RECEIVED && !ponged) ponged = true;
            if (m.message() == C::ECHO_SONGLIST_RETURN && asked) {
                replies.push_back(msSince(askedAt));
                asked = false;
            }
        });
    }
    void send(const std::string& token) {
        try {
            client.sendText(token, C::USERNAME);
        } catch (const std::logic_error&) {
        }
    }
    std::string peer;
    P2PClient client;
    bool ponged = false;
    bool asked = false;
    Clock::time_point askedAt;
    std::vector<double> replies;
    long long answerBytes = 0;
    long long fromServer = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
    const int phones = argc > 1 ? std::stoi(argv[1]) : 50;
    const double seconds = argc > 2 ? std::stod(argv[2]) : 10;
    const int wave = argc > 3 ? std::stoi(argv[3]) : 0;
    // A full mesh of links, both ends in this process.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
    platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
    const std::string group = "tavolex-sim-" + std::to_string(getpid());
    DemoMedia media(MAKE_DEMO_MEDIA);
    TavoserveProcess server(TAVOSERVE_BIN,
                            {"--interface", "127.0.0.1", "--group", group, "--songs", media.songs().string()});
    loop.runUntil([] { return false; }, 500);

    std::vector<std::unique_ptr<SimPhone>> party;
    auto allPonged = [&] { return std::all_of(party.begin(), party.end(), [](const auto& p) { return p->ponged; }); };
    // Starts `count` phones and pings as the shell does, once a second until every pong is in;
    // the time that took.
    auto join = [&](int count) {
        auto start = Clock::now();
        for (int i = 0; i < count; ++i) party.push_back(std::make_unique<SimPhone>(group, int(party.size())));
        while (!allPonged() && msSince(start) < 60000) {
            for (auto& p : party)
                if (!p->ponged) p->send(C::ECHO_SENT);
            loop.runUntil(allPonged, 1000);
            server.lines();
        }
        return msSince(start);
    };
    const double pongedMs = join(phones);
    long long answersBefore = 0, sentBefore = 0;
    for (auto& p : party) {
        answersBefore += p->answerBytes;
        sentBefore += p->fromServer;
    }

    // Every phone asks for the song list every 3 s, spread over the period.
    auto phase = Clock::now();
    std::size_t next = 0;
    while (msSince(phase) < seconds * 1000) {
        double due = double(next) * 3000.0 / double(phones);
        if (msSince(phase) >= due) {
            auto& p = *party[next % party.size()];
            if (!p.asked) {
                p.asked = true;
                p.askedAt = Clock::now();
                p.send(C::ECHO_SONGLIST_REQUEST);
            }
            ++next;
        }
        loop.runOnce(1);
        server.lines();
    }
    loop.runUntil([] { return false; }, 500);
    long long answers = -answersBefore, sent = -sentBefore;
    std::vector<double> replies;
    for (auto& p : party) {
        answers += p->answerBytes;
        sent += p->fromServer;
        replies.insert(replies.end(), p->replies.begin(), p->replies.end());
    }
    std::printf("phones %d: all ponged after %.2f s%s; song-list replies %zu, median %.1f ms, p99 %.1f ms; "
                "tavoserve sent %.2f MB/s (%.1f times what the phones' own answers need)\n",
                phones, pongedMs / 1000, allPonged() ? "" : " (not all!)", replies.size(), percentile(replies, 0.5),
                percentile(replies, 0.99), double(sent) / 1e6 / seconds, answers > 0 ? double(sent) / double(answers) : 0.0);
    if (wave > 0) std::printf("a wave of %d more: all ponged after %.2f s\n", wave, join(wave) / 1000);
    return allPonged() ? 0 : 1;
}
