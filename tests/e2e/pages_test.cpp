// The song-request page and the sound board end to end: the real tavolex, headless and driven
// by UI scripts, against the real tavoserve on 127.0.0.1, each test in a peer group of its own.
#include "under_timeout.h"

#include "support/DemoMedia.h"
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/net/NetworkSettings.h"
#include "platform/xml/XMLDocument.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using C = TavoserveConstants;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upper bounds for `timeout`, so that no program outlives a test that died before stopping it.
constexpr int kServerSeconds = 90;
constexpr int kAppSeconds = 60;

const std::string kPeer = "PXR_PAGES";

// Where things are on the stages the tests use (stage pixels).
namespace at640x960 {
constexpr const char* toNextIcon = "swipe 560 400 80 400 300\nwait 800";
constexpr const char* menuIcon = "314 364";
constexpr const char* firstRow = "200 186";
constexpr const char* firstButton = "187 213";
constexpr const char* secondButton = "453 213";
constexpr const char* soundBack = "65 818";
constexpr const char* nextScreenful = "swipe 600 400 200 400 300\nwait 800";
}  // namespace at640x960
namespace at320x480 {
constexpr const char* toNextIcon = "swipe 280 300 40 300 300\nwait 800";
constexpr const char* menuIcon = "157 264";
constexpr const char* firstRow = "150 97";
}  // namespace at320x480

// The folders tavoserve serves: real mp3 files, copied from the demo songs and sounds.
class Folders {
public:
    explicit Folders(const DemoMedia& media) {
        fill("songs12", media.songs(), "lied", 12);
        fill("songs9", media.songs(), "lied", 9);
        fill("sounds13", media.sounds(), "geraeusch", 13);
    }
    fs::path operator/(const std::string& name) const { return _dir / name; }

private:
    void fill(const std::string& name, const fs::path& from, const std::string& stem, int count) {
        std::vector<fs::path> originals;
        for (const auto& e : fs::directory_iterator(from)) originals.push_back(e.path());
        std::sort(originals.begin(), originals.end());
        fs::create_directories(_dir / name);
        for (int i = 1; i <= count; ++i) {
            char file[64];
            std::snprintf(file, sizeof file, "%s_%02d.mp3", stem.c_str(), i);
            fs::copy_file(originals[std::size_t(i) % originals.size()], _dir / name / file);
        }
    }
    TempDir _dir;
};

class PagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // tavoserve plays the requested songs; without a sound card, into SDL's silent driver.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        media = std::make_unique<DemoMedia>(MAKE_DEMO_MEDIA);
        folders = std::make_unique<Folders>(*media);
    }
    static void TearDownTestSuite() {
        folders.reset();
        media.reset();
    }

    void SetUp() override {
        platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
        static int n = 0;
        group = "tavolex-pages-" + std::to_string(getpid()) + "-" + std::to_string(++n);
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
    }


    void startServer(const std::string& songs, const std::string& sounds) {
        server = underTimeout(kServerSeconds, TAVOSERVE_BIN,
                              {"--interface", "127.0.0.1", "--group", group, "--songs", (*folders / songs).string(),
                               "--sounds", (*folders / sounds).string()});
    }

    // The `file` of every entry of the list tavoserve answers `token` with, in its order, asked
    // for as a phone of the group does.
    std::vector<std::string> listFiles(const std::string& token, const std::string& answerToken) {
        platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
        P2PClient client(group, "PXR_LISTER", "Lister");
        P2PMessagePtr answer;
        client.addEventListener(P2PEvent::MESSAGE_RECEIVED, [&](platform::Event& e) {
            const auto& m = static_cast<P2PEvent&>(e).message();
            if (m->receip() == "PXR_LISTER" && m->message() == answerToken) answer = m;
        });
        loop.runUntil(
            [&] {
                try {
                    client.sendMessageObject(std::make_shared<P2PMessage>("PXR_LISTER", token, C::USERNAME));
                } catch (const std::logic_error&) {
                    // Not joined yet.
                }
                return loop.runUntil([&] { return answer != nullptr; }, 500);
            },
            20000);
        std::vector<std::string> files;
        if (!answer) return files;
        auto root = platform::XMLDocument::create(answer->data().value_or(""))->firstChild();
        for (const auto& node : root ? root->childNodes() : std::vector<platform::XMLNodePtr>{})
            files.push_back(node->attributes().get("file").value_or(""));
        return files;
    }

    // Runs tavolex on a stage of `size` with a phone of its own and a UI script; the script's
    // last step ends it.
    int runApp(const std::string& size, const std::string& script) {
        fs::path data = work / "phone";
        fs::create_directories(data);
        std::ofstream(data / "user.xml") << "<userdata><config><username>Tester</username><peeruser>" << kPeer
                                         << "</peeruser><keepImages>false</keepImages></config><queue/></userdata>";
        fs::path file = work / "script.txt";
        std::ofstream(file) << script << "\nquit\n";
        return underTimeout(kAppSeconds, TAVOLEX_BIN,
                            {"--headless", "--size", size, "--script", file.string(), "--interface", "127.0.0.1",
                             "--group", group, "--data-dir", data.string()})
            ->wait();
    }

    // What the server printed for the phone, pings and lines starting with `skipped` left out, once
    // it has printed `count` such lines.
    std::vector<std::string> served(std::size_t count, const std::string& skipped = "") {
        auto lines = [&] {
            std::vector<std::string> out;
            for (const auto& line : server->lines())
                if (line.rfind("ping\t", 0) != 0 && (skipped.empty() || line.rfind(skipped, 0) != 0) &&
                    line.find("\t" + kPeer + "\t") != std::string::npos)
                    out.push_back(line);
            return out;
        };
        for (auto end = std::chrono::steady_clock::now() + 10s; lines().size() < count && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        return lines();
    }
    static std::string line(const std::string& what, const std::string& data = "") {
        return what + "\t" + kPeer + "\t" + data;
    }

    static inline std::unique_ptr<DemoMedia> media;
    static inline std::unique_ptr<Folders> folders;
    TempDir work;
    std::string group;
    std::unique_ptr<TavoserveProcess> server;
};

// The request icon shows the list; holding the first row for 1.3 s requests its song, which the
// jukebox plays, and returns to the menu, where the icon works again; a 0.5 s hold requests nothing.
TEST_F(PagesTest, HoldingTheFirstRowRequestsItsSongAndAShortHoldNothing) {
    using namespace at640x960;
    startServer("songs12", "sounds13");
    const auto songs = listFiles(C::ECHO_SONGLIST_REQUEST, C::ECHO_SONGLIST_RETURN);
    ASSERT_EQ(songs.size(), 12u);
    const std::string script = std::string("wait 2500\n") + toNextIcon + "\ntap " + menuIcon + "\nwait 2500\nhold " +
                               firstRow + " 1300\nwait 1500\ntap " + menuIcon + "\nwait 2500\nhold " + firstRow +
                               " 500\nwait 1000";
    ASSERT_EQ(runApp("640x960", script), 0);
    // When the song has played to its end depends on the machine's pace, so "played" is left out.
    EXPECT_EQ(served(4, "played\t"), (std::vector<std::string>{line("songlist"), line("song", songs[0]),
                                                              line("play", songs[0]), line("songlist")}));
}

// On a 480 px high stage, a vertical move of 192 px keeps the first list page and one of
// 193 px shows the second, whose first row holds the ninth song.
TEST_F(PagesTest, NineSongsPageOnAMoveOfMoreThanFourTenthsOfTheStageHeight) {
    using namespace at320x480;
    startServer("songs9", "sounds13");
    const auto songs = listFiles(C::ECHO_SONGLIST_REQUEST, C::ECHO_SONGLIST_RETURN);
    ASSERT_EQ(songs.size(), 9u);
    auto attempt = [&](int move) {
        return std::string("tap ") + menuIcon + "\nwait 2500\nswipe 160 300 160 " + std::to_string(300 - move) +
               " 300\nwait 800\nhold " + firstRow + " 1300\nwait 1500\n";
    };
    ASSERT_EQ(runApp("320x480", std::string("wait 2500\n") + toNextIcon + "\n" + attempt(192) + attempt(193)), 0);
    // What the jukebox makes of the requests ("play", "played") is the first test's matter.
    EXPECT_EQ(served(4, "play"), (std::vector<std::string>{line("songlist"), line("song", songs[0]), line("songlist"),
                                                           line("song", songs[8])}));
}

// Thirteen sounds fill three screenfuls, the third with one button; the first button held for
// 1.3 s plays its sound; the next showing starts on the first screenful again.
TEST_F(PagesTest, ThirteenSoundsGiveThreeScreenfulsAndEveryShowingStartsOnTheFirst) {
    using namespace at640x960;
    startServer("songs12", "sounds13");
    const auto sounds = listFiles(C::ECHO_SOUNDLIST_REQUEST, C::ECHO_SOUNDLIST_RETURN);
    ASSERT_EQ(sounds.size(), 13u);
    const std::string open = std::string("tap ") + menuIcon + "\nwait 2500\n";
    const std::string script = std::string("wait 2500\n") + toNextIcon + "\n" + toNextIcon + "\n" + toNextIcon + "\n" +
                               open + "hold " + firstButton + " 1300\nwait 1500\n" +
                               // Two screenfuls on, and a third swipe that finds no further one.
                               open + nextScreenful + "\n" + nextScreenful + "\n" + nextScreenful + "\nhold " +
                               secondButton + " 1300\nhold " + firstButton + " 1300\nwait 1500\n" +
                               open + "hold " + firstButton + " 1300\nwait 1000";
    ASSERT_EQ(runApp("640x960", script), 0);
    EXPECT_EQ(served(6), (std::vector<std::string>{line("soundlist"), line("sound", sounds[0]), line("soundlist"),
                                                   line("sound", sounds[12]), line("soundlist"),
                                                   line("sound", sounds[0])}));
}

// The back button returns to the menu, from where the sound board opens again.
TEST_F(PagesTest, BackReturnsToTheMenu) {
    using namespace at640x960;
    startServer("songs12", "sounds13");
    const std::string open = std::string("tap ") + menuIcon + "\nwait 2500\n";
    const std::string script = std::string("wait 2500\n") + toNextIcon + "\n" + toNextIcon + "\n" + toNextIcon + "\n" +
                               open + "tap " + soundBack + "\nwait 1500\n" + open + "tap " + soundBack + "\nwait 500";
    ASSERT_EQ(runApp("640x960", script), 0);
    EXPECT_EQ(served(2), (std::vector<std::string>{line("soundlist"), line("soundlist")}));
}

}  // namespace
