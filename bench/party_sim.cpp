// A party of N simulated phones (the application's own client) around the real tavoserve on
// 127.0.0.1, in a group of its own: how long until every phone has its pong, the song-list
// reply times while every phone asks every 3 s, and what tavoserve sends against what the
// phones' own answers need.
// With WAVE, that many more phones join at once while the others keep asking, and how long
// until each has its pong. The group is a full mesh, so a process holds at most 25 phones
// (each link costs a descriptor at both ends, and one event loop must keep up with every
// member's beacons); bigger parties are spread over processes.
//   party_sim [PHONES] [SECONDS] [WAVE]     (defaults: 50 phones, 10 s of requests, no wave)
// The photo run: once every phone has its pong, one phone sends one photo of MB megabytes to
// everybody; how many bytes leave that phone, how long until tavoserve has it, and whether
// every other phone got it exactly once.
//   party_sim --photo [PHONES] [MB]         (defaults: 50 phones, 3 MB)
#include "tavoserve_process.h"

#include "support/DemoMedia.h"
#include "platform/core/EventLoop.h"
#include "platform/net/GroupWire.h"
#include "platform/net/NetworkSettings.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/events/P2PEvent.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

constexpr int kPhonesPerProcess = 25;

// One process's share of the party: joins `count` phones, pinging once a second as the shell
// does, writes "ponged MS" to `out` once all have their pong, then has every phone ask for the
// song list every 3 s for `seconds`, and writes "done ANSWERBYTES SENTBYTES REPLY..." (bytes
// counted during the requests).
void runShare(const std::string& group, int first, int count, double seconds, int out) {
    platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
    platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
    std::vector<std::unique_ptr<SimPhone>> party;
    auto allPonged = [&] { return std::all_of(party.begin(), party.end(), [](const auto& p) { return p->ponged; }); };
    auto say = [&](const std::string& line) { (void)!write(out, line.data(), line.size()); };
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) party.push_back(std::make_unique<SimPhone>(group, first + i));
    while (!allPonged() && msSince(start) < 60000) {
        for (auto& p : party)
            if (!p->ponged) p->send(C::ECHO_SENT);
        loop.runUntil(allPonged, 1000);
    }
    auto ponged = std::count_if(party.begin(), party.end(), [](const auto& p) { return p->ponged; });
    say((allPonged() ? "ponged " : "failed ") + std::to_string(msSince(start)) + " " + std::to_string(ponged) + "\n");
    long long answersBefore = 0, sentBefore = 0;
    for (auto& p : party) {
        answersBefore += p->answerBytes;
        sentBefore += p->fromServer;
    }
    auto phase = Clock::now();
    std::size_t next = 0;
    while (msSince(phase) < seconds * 1000) {
        double due = double(next) * 3000.0 / double(count);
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
    }
    loop.runUntil([] { return false; }, 500);
    std::ostringstream done;
    long long answers = -answersBefore, sent = -sentBefore;
    for (auto& p : party) {
        answers += p->answerBytes;
        sent += p->fromServer;
    }
    done << "done " << answers << ' ' << sent;
    for (auto& p : party)
        for (double r : p->replies) done << ' ' << r;
    done << '\n';
    say(done.str());
}

struct Share {
    pid_t pid = 0;
    int out = -1;
    std::string text;
    double pongedMs = -1;
    bool failed = false;
    bool done = false;
};

// Forks a share; the child never returns (nor runs the parent's destructors).
Share startShare(const std::string& group, int first, int count, double seconds) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(2);
    Share share;
    share.pid = fork();
    if (share.pid == 0) {
        close(fds[0]);
        runShare(group, first, count, seconds, fds[1]);
        _exit(0);
    }
    close(fds[1]);
    share.out = fds[0];
    return share;
}

// Reads what the shares said, for at most `ms`, until `enough` holds.
template <class Enough>
void follow(std::vector<Share>& shares, TavoserveProcess& server, double ms, Enough enough) {
    auto start = Clock::now();
    while (!enough() && msSince(start) < ms) {
        std::vector<pollfd> fds;
        for (auto& s : shares) fds.push_back({s.out, POLLIN, 0});
        poll(fds.data(), fds.size(), 100);
        server.lines();
        for (std::size_t i = 0; i < shares.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[65536];
            ssize_t n = read(shares[i].out, buf, sizeof buf);
            if (n > 0) shares[i].text.append(buf, std::size_t(n));
            auto& s = shares[i];
            if (s.pongedMs < 0 && s.text.find('\n') != std::string::npos) {
                s.failed = s.text.rfind("failed", 0) == 0;
                s.pongedMs = std::stod(s.text.substr(s.text.find(' ') + 1));
                if (s.failed) std::fprintf(stderr, "party_sim: %s", s.text.c_str());
            }
            if (s.text.find("done") != std::string::npos && s.text.back() == '\n') s.done = true;
        }
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One process's share of the photo run: joins `count` phones until each has its pong, says
// "ponged", waits for a byte on `go`; then the party's first phone sends the photo, and once
// every other phone has it (or 20 s passed) the share writes "photo ONCE NEVER MORE
// LASTARRIVALNS", with " SENTNS SENTBYTES RECORDBYTES" from the sender. Times are monotonic,
// so the parent can set them against its own.
void runPhotoShare(const std::string& group, int first, int count, double mb, int out, int go) {
    platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
    platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
    std::vector<std::unique_ptr<SimPhone>> party;
    std::vector<int> copies(std::size_t(count), 0);
    std::int64_t lastArrival = 0;
    for (int i = 0; i < count; ++i) {
        party.push_back(std::make_unique<SimPhone>(group, first + i));
        party.back()->client.addEventListener(P2PEvent::FILE_RECEIVED, [&copies, &lastArrival, i](platform::Event&) {
            ++copies[std::size_t(i)];
            lastArrival = monotonicNs();
        });
    }
    auto allPonged = [&] { return std::all_of(party.begin(), party.end(), [](const auto& p) { return p->ponged; }); };
    auto say = [&](const std::string& line) { (void)!write(out, line.data(), line.size()); };
    auto start = Clock::now();
    while (!allPonged() && msSince(start) < 60000) {
        for (auto& p : party)
            if (!p->ponged) p->send(C::ECHO_SENT);
        loop.runUntil(allPonged, 1000);
    }
    say(allPonged() ? "ponged\n" : "failed\n");
    for (pollfd p{go, POLLIN, 0}; poll(&p, 1, 0) == 0;) loop.runOnce(1);

    const bool sends = first == 0;
    std::ostringstream sender;
    std::uint64_t before = 0, recordBytes = 0;
    std::int64_t sentAt = 0;
    if (sends) {
        auto& client = party[0]->client;
        auto bytes = std::make_shared<platform::ByteArray>(std::string(std::size_t(mb * 1024 * 1024), 'p'));
        auto photo = std::make_shared<P2PFile>(party[0]->peer, "Foto von" + party[0]->peer, bytes, "party-photo.jpg", "");
        before = client.bytesSent();
        sentAt = monotonicNs();
        client.sendMessageObject(photo);
        recordBytes = platform::GroupWire::encodeRecord(photo->toPropertyBag())->size();
    }
    auto everyOtherHasIt = [&] {
        for (std::size_t i = sends ? 1 : 0; i < copies.size(); ++i)
            if (copies[i] == 0) return false;
        return true;
    };
    loop.runUntil(everyOtherHasIt, 20000);
    // Time for copies that should not come.
    loop.runUntil([] { return false; }, 500);
    int once = 0, never = 0, more = 0;
    for (std::size_t i = sends ? 1 : 0; i < copies.size(); ++i) (copies[i] == 1 ? once : copies[i] == 0 ? never : more)++;
    std::ostringstream line;
    line << "photo " << once << ' ' << never << ' ' << more << ' ' << lastArrival;
    if (sends) line << ' ' << sentAt << ' ' << party[0]->client.bytesSent() - before << ' ' << recordBytes;
    say(line.str() + "\n");
}

int photoRun(const std::string& group, TavoserveProcess& server, int phones, double mb) {
    struct PhotoShare {
        pid_t pid;
        int out, go;
        std::string text;
    };
    std::vector<PhotoShare> shares;
    for (int first = 0; first < phones; first += kPhonesPerProcess) {
        int out[2], go[2];
        if (pipe(out) != 0 || pipe(go) != 0) return 2;
        pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            close(go[1]);
            runPhotoShare(group, first, std::min(kPhonesPerProcess, phones - first), mb, out[1], go[0]);
            _exit(0);
        }
        close(out[1]);
        close(go[0]);
        shares.push_back({pid, out[0], go[1], {}});
    }
    std::int64_t serverHad = 0;
    // Reads the shares and tavoserve's log (every millisecond, for the time it had the photo)
    // until every share has said `word`.
    auto follow = [&](const std::string& word, double ms) {
        auto start = Clock::now();
        auto said = [&] {
            return std::all_of(shares.begin(), shares.end(), [&](const PhotoShare& s) {
                auto at = s.text.find(word);
                return at != std::string::npos && s.text.find('\n', at) != std::string::npos;
            });
        };
        while (!said() && msSince(start) < ms) {
            std::vector<pollfd> fds;
            for (auto& s : shares) fds.push_back({s.out, POLLIN, 0});
            poll(fds.data(), fds.size(), 1);
            for (std::size_t i = 0; i < shares.size(); ++i) {
                char buf[4096];
                ssize_t n = (fds[i].revents & POLLIN) ? read(shares[i].out, buf, sizeof buf) : 0;
                if (n > 0) shares[i].text.append(buf, std::size_t(n));
            }
            for (const auto& l : server.lines())
                if (!serverHad && l.rfind("file\tsim-0\t", 0) == 0) serverHad = monotonicNs();
        }
        return said();
    };
    bool ok = follow("ponged", 70000);
    // A moment for the last links between phones to come up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (auto& s : shares) (void)!write(s.go, "g", 1);
    ok = follow("photo", 30000) && ok;

    long long once = 0, never = 0, more = 0, sentAt = 0, sentBytes = 0, recordBytes = 0, lastArrival = 0;
    for (auto& s : shares) {
        std::istringstream in(s.text.substr(std::min(s.text.size(), s.text.find("photo"))));
        std::string word;
        long long o = 0, n = 0, m = 0, last = 0;
        if (!(in >> word >> o >> n >> m >> last)) {
            ok = false;
            continue;
        }
        once += o;
        never += n;
        more += m;
        lastArrival = std::max(lastArrival, last);
        in >> sentAt >> sentBytes >> recordBytes;
    }
    for (auto& s : shares) waitpid(s.pid, nullptr, 0);
    ok = ok && never == 0 && more == 0 && serverHad > 0 && sentAt > 0;
    std::printf("photo of %.1f MiB (record %.2f MB) from one of %d phones to everybody: %.2f MB left the sender (%.2f times "
                "the record); tavoserve had it after %.1f ms, the last phone after %.1f ms; %lld of %d other phones got it "
                "exactly once, %lld more than once, %lld never\n",
                mb, double(recordBytes) / 1e6, phones, double(sentBytes) / 1e6,
                recordBytes ? double(sentBytes) / double(recordBytes) : 0.0, serverHad ? double(serverHad - sentAt) / 1e6 : -1.0,
                lastArrival ? double(lastArrival - sentAt) / 1e6 : -1.0, once, phones - 1, more, never);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool photo = argc > 1 && std::string(argv[1]) == "--photo";
    if (photo) {
        --argc;
        ++argv;
    }
    const int phones = argc > 1 ? std::stoi(argv[1]) : 50;
    const double seconds = argc > 2 ? std::stod(argv[2]) : 10;
    const int wave = argc > 3 ? std::stoi(argv[3]) : 0;
    // A full mesh of links: as many descriptors as this process may have.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    const std::string group = "tavolex-sim-" + std::to_string(getpid());
    DemoMedia media(MAKE_DEMO_MEDIA);
    TavoserveProcess server(TAVOSERVE_BIN,
                            {"--interface", "127.0.0.1", "--group", group, "--songs", media.songs().string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (photo) return photoRun(group, server, phones, argc > 2 ? std::stod(argv[2]) : 3);

    auto spread = [&](int first, int count, double secs) {
        std::vector<Share> shares;
        for (int at = 0; at < count; at += kPhonesPerProcess)
            shares.push_back(startShare(group, first + at, std::min(kPhonesPerProcess, count - at), secs));
        return shares;
    };
    auto allPonged = [](const std::vector<Share>& s) {
        return std::all_of(s.begin(), s.end(), [](const Share& x) { return x.pongedMs >= 0; });
    };
    auto slowest = [](const std::vector<Share>& s, bool& ok) {
        double worst = 0;
        for (const auto& x : s) {
            worst = std::max(worst, x.pongedMs);
            ok = ok && x.pongedMs >= 0 && !x.failed;
        }
        return worst;
    };

    // With a wave, the first phones keep asking until the wave has joined and asked too.
    std::vector<Share> base = spread(0, phones, wave > 0 ? seconds + 5 : seconds);
    follow(base, server, 70000, [&] { return allPonged(base); });
    bool ok = true;
    const double pongedMs = slowest(base, ok);
    std::vector<Share> newcomers;
    if (wave > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        newcomers = spread(phones, wave, seconds);
        follow(newcomers, server, 70000, [&] { return allPonged(newcomers); });
    }
    std::vector<Share*> all;
    for (auto& s : base) all.push_back(&s);
    for (auto& s : newcomers) all.push_back(&s);
    auto finished = [&] { return std::all_of(all.begin(), all.end(), [](Share* s) { return s->done || s->failed; }); };
    auto start = Clock::now();
    while (!finished() && msSince(start) < seconds * 1000 + 90000) {
        follow(base, server, 200, [] { return false; });
        follow(newcomers, server, 200, [] { return false; });
    }

    long long answers = 0, sent = 0;
    std::vector<double> replies;
    for (Share* s : all) {
        std::istringstream in(s->text.substr(std::min(s->text.size(), s->text.find("done"))));
        std::string word;
        long long a = 0, b = 0;
        double r;
        if (!(in >> word >> a >> b)) {
            ok = false;
            continue;
        }
        answers += a;
        sent += b;
        while (in >> r) replies.push_back(r);
    }
    double askedFor = wave > 0 ? seconds + 5 : seconds;
    std::printf("phones %d in %zu processes: all ponged after %.2f s%s; song-list replies %zu, median %.1f ms, p99 %.1f ms; "
                "tavoserve sent %.2f MB/s (%.1f times what the phones' own answers need)\n",
                phones, base.size(), pongedMs / 1000, ok ? "" : " (not all!)", replies.size(), percentile(replies, 0.5),
                percentile(replies, 0.99), double(sent) / 1e6 / askedFor, answers > 0 ? double(sent) / double(answers) : 0.0);
    if (wave > 0) {
        bool waveOk = true;
        double waveMs = slowest(newcomers, waveOk);
        std::printf("a wave of %d more in %zu processes: all ponged after %.2f s%s\n", wave, newcomers.size(),
                    waveMs / 1000, waveOk ? "" : " (not all!)");
        ok = ok && waveOk;
    }
    for (Share* s : all) waitpid(s->pid, nullptr, 0);
    return ok ? 0 : 1;
}
