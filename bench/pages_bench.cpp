// The song-request page with 1000 songs on a 640 x 960 stage: from the list reply to the painted
// page, and the first frame of a page change, against the frame budget of 51 frames per second.
#include "harness/BenchEnvironment.h"
#include "harness/BenchShell.h"
#include "harness/FrameReport.h"
#include "menu/TavolexMenu.h"
#include "platform/host/InputRouter.h"
#include "server/TavoserveConstants.h"
#include "server/data/MusicItem.h"
#include "songrequest/SongRequester.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 640, kHeight = 960;
constexpr int kSongs = 1000;

// The list as the server writes it: one song element per song, tags and a path each.
std::string songList() {
    auto root = XMLNode::create(XMLNodeType::ELEMENT_NODE, "songs");
    for (int i = 0; i < kSongs; ++i) {
        MusicItem song(false);
        song.setSongname("Song number " + std::to_string(i));
        song.setArtist("The Band of Song " + std::to_string(i));
        song.setFileString("/home/party/Musik/Artist " + std::to_string(i) + "/Song number " + std::to_string(i) + ".mp3");
        root->appendChild(song.toXML());
    }
    return root->toString();
}

// The shell at the menu, with the song-request icon tapped while the server is present.
void openSongPage(BenchShell& shell, EventLoop& loop) {
    shell.start(loop);
    Main::CONNECTED = true;
    shell.main->menu()->setServerConnected(true);
    MouseEvent click(MouseEvent::CLICK);
    shell.main->menu()->items().at(1)->dispatchEvent(click);
}

void receive(const std::string& list) {
    P2PEvent e(P2PEvent::MESSAGE_RECEIVED, std::make_shared<P2PMessage>(TavoserveConstants::USERNAME,
                                                                       TavoserveConstants::ECHO_SONGLIST_RETURN,
                                                                       Main::USER->peeruser(), list));
    Main::P2P->dispatchEvent(e);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Timed: the reply's handling (parse, songs, rows built and filled, layout), and the paint of
// the page once it has faded in. The fade-in second between them is not.
void BM_SongListReplyToPaintedPage(benchmark::State& state) {
    BenchEnvironment env("pages-bench");
    const std::string list = songList();
    std::vector<double> times, replies;
    for (auto _ : state) {
        EventLoop loop(EventLoop::ClockKind::Manual);
        BenchShell shell(kWidth, kHeight);
        openSongPage(shell, loop);
        shell.paint();
        auto t0 = Clock::now();
        receive(list);
        auto t1 = Clock::now();
        loop.advance(1000);
        auto t2 = Clock::now();
        shell.paint();
        auto t3 = Clock::now();
        if (shell.main->songRequester()->songs().size() != kSongs) state.SkipWithError("the list did not arrive");
        const double elapsed = ms(t1 - t0) + ms(t3 - t2);
        state.SetIterationTime(elapsed / 1000);
        times.push_back(elapsed);
        replies.push_back(ms(t1 - t0));
    }
    reportMedian(state, times);
    state.counters["reply_median_ms"] = median(replies);
}
BENCHMARK(BM_SongListReplyToPaintedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Timed: the swipe that starts a page change (the incoming page refilled) and the first frame of
// the change with its paint. Swipes alternate up and down between the first two list pages.
void BM_SongPageChangeFrame(benchmark::State& state) {
    BenchEnvironment env("pages-bench");
    EventLoop loop(EventLoop::ClockKind::Manual);
    BenchShell shell(kWidth, kHeight);
    InputRouter input(*shell.stage);
    openSongPage(shell, loop);
    receive(songList());
    loop.advance(1000);
    shell.paint();
    std::vector<double> times;
    bool up = true;
    for (auto _ : state) {
        const double to = up ? 300 : 700;
        input.pointerDown(320, up ? 700 : 300);
        auto t0 = Clock::now();
        input.pointerMove(320, to);
        loop.advance(kFrameMs);
        shell.paint();
        auto t1 = Clock::now();
        input.pointerUp(320, to);
        loop.advance(600);
        shell.paint();
        up = !up;
        state.SetIterationTime(ms(t1 - t0) / 1000);
        times.push_back(ms(t1 - t0));
    }
    if (shell.main->songRequester()->shownIndex() > 1) state.SkipWithError("the swipes did not alternate");
    reportMedian(state, times);
}
BENCHMARK(BM_SongPageChangeFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
