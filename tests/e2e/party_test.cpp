// A whole party on 127.0.0.1: the real tavolex, headless and driven by UI scripts, against the
// real tavoserve, each test in a peer group of its own.
#include "tavoserve_process.h"

#include "support/DemoMedia.h"
#include "support/TempDir.h"
#include "platform/xml/XMLDocument.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PMessage.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using C = TavoserveConstants;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the lamp sits on a 320x480 stage: bottom left, its light in the middle.
constexpr int kLampX = 40;
constexpr int kLampY = 450;

// Upper bounds for `timeout`, so that no program outlives a test that died before stopping it.
constexpr int kServerSeconds = 60;
constexpr int kAppSeconds = 30;
// After `timeout` has passed on a stop request: a sanitized build's leak check at exit takes a while.
constexpr int kGraceSeconds = 10;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

struct Rgb {
    int r = -1, g = -1, b = -1;
    std::string text() const {
        return "rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
    }
};

// The colour of one pixel of a screenshot; r stays -1 when there is none.
Rgb colourAt(const fs::path& png, int x, int y) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owner(image, cairo_surface_destroy);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return {};
    if (cairo_image_surface_get_width(image) <= x || cairo_image_surface_get_height(image) <= y) return {};
    cairo_surface_flush(image);
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    // Cairo's 32-bit formats keep a pixel as one native 0xAARRGGBB word; the stage is opaque.
    const auto pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

// "lit" (green), "dark" (grey), or the colour found at the lamp's place in a screenshot.
std::string lampIn(const fs::path& png) {
    const Rgb c = colourAt(png, kLampX, kLampY);
    if (c.r < 0) return "no screenshot " + png.string();
    if (c.g - c.r > 40 && c.g - c.b > 80) return "lit";
    if (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 40) return "dark";
    return c.text();
}

// Whether a 320x480 screenshot shows the menu: its plate's orange back arrow at the left.
// Whether the orange back arrow of the menu's plate is at (x, y): (45, 270) on a 320x480 stage.
bool showsMenu(const fs::path& png, int x = 45, int y = 270) {
    const Rgb c = colourAt(png, x, y);
    return c.r > 200 && c.b < 120 && c.r - c.g > 40;
}

// The saved queue's records, each as its XML text, in order.
std::vector<std::string> savedQueue(const fs::path& userXml) {
    std::vector<std::string> items;
    auto root = platform::XMLDocument::create(readFile(userXml))->firstChild();
    if (!root) return items;
    for (const auto& part : root->childNodes()) {
        if (part->nodeName() != "queue") continue;
        for (const auto& item : part->childNodes()) items.push_back(item->toString());
    }
    return items;
}

std::string peerIdIn(const fs::path& userXml) {
    auto root = platform::XMLDocument::create(readFile(userXml))->firstChild();
    for (const auto& part : root ? root->childNodes() : std::vector<platform::XMLNodePtr>{}) {
        if (part->nodeName() != "config") continue;
        for (const auto& value : part->childNodes())
            if (value->nodeName() == "peeruser" && value->firstChild())
                return value->firstChild()->nodeValue().value_or("");
    }
    return "";
}

class PartyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media = std::make_unique<DemoMedia>(MAKE_DEMO_MEDIA);
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override {
        static int n = 0;
        // Apart from any party or demo running on this machine, and from the other tests.
        group = "tavolex-party-" + std::to_string(getpid()) + "-" + std::to_string(++n);
    }
    void TearDown() override {
        // Stopped here, not by the destructor, so that a server that does not end well shows.
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
    }

    static std::unique_ptr<TavoserveProcess> underTimeout(int seconds, const std::string& binary,
                                                          std::vector<std::string> args) {
        // In the foreground, `timeout` passes a stop on to the program alone; otherwise it signals its
        // whole group as well, and a second SIGTERM can catch the program on its way out.
        args.insert(args.begin(), {"--foreground", "--kill-after", std::to_string(kGraceSeconds),
                                   std::to_string(seconds), binary});
        return std::make_unique<TavoserveProcess>(TIMEOUT_BIN, args);
    }

    void startServer() {
        server = underTimeout(kServerSeconds, TAVOSERVE_BIN,
                              {"--interface", "127.0.0.1", "--group", group, "--songs",
                               media->songs().string(), "--sounds", media->sounds().string()});
    }

    // A data folder of its own for one phone; given a peer id, with a user.xml holding it and `queue`.
    fs::path phone(const std::string& name, const std::string& peer = "",
                   const std::vector<std::string>& queue = {}) {
        fs::path dir = work / name;
        fs::create_directories(dir);
        if (!peer.empty()) {
            std::string items;
            for (const auto& item : queue) items += item;
            writeFile(dir / "user.xml", "<userdata><config><username>Tester</username><peeruser>" + peer +
                                            "</peeruser><keepImages>false</keepImages></config><queue>" + items +
                                            "</queue></userdata>");
        }
        return dir;
    }

    // Starts tavolex on the phone's data folder with a UI script; the script's last step ends it.
    // The scripts' coordinates are those of a 320x480 stage.
    std::unique_ptr<TavoserveProcess> startApp(const fs::path& dataDir, const std::string& script,
                                               const std::string& size = "320x480") {
        fs::path file = dataDir.parent_path() / (dataDir.filename().string() + "-script.txt");
        writeFile(file, script + "\nquit\n");
        return underTimeout(kAppSeconds, TAVOLEX_BIN,
                            {"--headless", "--size", size, "--script", file.string(), "--interface", "127.0.0.1",
                             "--group", group, "--data-dir", dataDir.string()});
    }
    int runApp(const fs::path& dataDir, const std::string& script, const std::string& size = "320x480") {
        return startApp(dataDir, script, size)->wait();
    }

    // Waits until the server has printed `count` lines other than pings; returns them all.
    std::vector<std::string> requests(std::size_t count) {
        auto others = [this] {
            std::vector<std::string> out;
            for (const auto& line : server->lines())
                if (line.rfind("ping\t", 0) != 0) out.push_back(line);
            return out;
        };
        eventually([&] { return others().size() >= count; });
        return others();
    }
    bool printed(const std::string& line) {
        return eventually([&] { return server->printed(line); });
    }

    // A soundboard list request and three sound requests, out of the list's own order.
    static std::vector<std::string> queuedRequests(const std::string& peer) {
        std::vector<std::string> items;
        auto add = [&](const std::string& token, const std::string& data) {
            items.push_back(P2PMessage(peer, token, C::USERNAME, data, "Tester").toXML()->toString());
        };
        add(C::ECHO_SOUNDLIST_REQUEST, "");
        for (const char* sound : {"tusch.mp3", "air_horn.mp3", "applaus.mp3"}) add(C::ECHO_SOUND_REQUEST, sound);
        return items;
    }
    static std::vector<std::string> servedInOrder(const std::string& peer) {
        return {"soundlist\t" + peer + "\t", "sound\t" + peer + "\ttusch.mp3", "sound\t" + peer + "\tair_horn.mp3",
                "sound\t" + peer + "\tapplaus.mp3"};
    }

    static inline std::unique_ptr<DemoMedia> media;
    TempDir work;
    std::string group;
    std::unique_ptr<TavoserveProcess> server;
};

TEST_F(PartyTest, LampLightsWithinTwoSecondsAndTheServerHearsThePhone) {
    startServer();
    fs::path data = phone("phone");
    ASSERT_EQ(runApp(data, "wait 2000\nscreenshot " + (work / "lamp.png").string()), 0);
    EXPECT_EQ(lampIn(work / "lamp.png"), "lit");
    // A phone without settings made its own peer id and kept it at exit.
    const std::string peer = peerIdIn(data / "user.xml");
    ASSERT_FALSE(peer.empty());
    EXPECT_TRUE(printed("ping\t" + peer + "\t"));
}

TEST_F(PartyTest, SongRequestIconAsksTheServerForTheList) {
    startServer();
    // The request icon is the menu's second page: one swipe from right to left.
    ASSERT_EQ(runApp(phone("phone", "PXR_1"), "wait 1500\nscreenshot " + (work / "menu.png").string() +
                                                  "\nswipe 280 300 40 300 300\nwait 600\ntap 160 260\nwait 1000"),
              0);
    ASSERT_EQ(lampIn(work / "menu.png"), "lit") << "the icon only asks while the server is present";
    EXPECT_TRUE(printed("songlist\tPXR_1\t"));
}

TEST_F(PartyTest, MessagesQueuedWhileTheServerIsDownAreSentInOrderOnceItStarts) {
    fs::path data = phone("phone", "PXR_1", queuedRequests("PXR_1"));
    auto app = startApp(data, "wait 2000\nscreenshot " + (work / "before.png").string() + "\nwait 3500\nscreenshot " +
                                  (work / "after.png").string());
    ASSERT_TRUE(eventually([&] { return fs::exists(work / "before.png"); }));
    startServer();
    ASSERT_EQ(app->wait(), 0);
    EXPECT_EQ(lampIn(work / "before.png"), "dark");
    EXPECT_EQ(lampIn(work / "after.png"), "lit");
    EXPECT_EQ(requests(4), servedInOrder("PXR_1"));
    EXPECT_TRUE(savedQueue(data / "user.xml").empty()) << "sent records are not kept";
}

TEST_F(PartyTest, QueueSurvivesQuittingAndIsSentAfterTheNextStart) {
    fs::path data = phone("phone", "PXR_1", queuedRequests("PXR_1"));
    const auto queue = savedQueue(data / "user.xml");
    ASSERT_EQ(queue.size(), 4u);
    // Quitting before the queue is restored, and after.
    ASSERT_EQ(runApp(data, "wait 100"), 0);
    EXPECT_EQ(savedQueue(data / "user.xml"), queue);
    ASSERT_EQ(runApp(data, "wait 1500"), 0);
    EXPECT_EQ(savedQueue(data / "user.xml"), queue);

    startServer();
    ASSERT_EQ(runApp(data, "wait 2500"), 0);
    auto lines = requests(4);
    EXPECT_EQ(lines, servedInOrder("PXR_1"));
    // The server heard the ping before any queued record.
    EXPECT_EQ(server->lines().front(), "ping\tPXR_1\t");
    EXPECT_TRUE(savedQueue(data / "user.xml").empty());
}

TEST_F(PartyTest, TwoPhonesEachGetTheirOwnPong) {
    startServer();
    auto anna = startApp(phone("anna", "PXR_1"), "wait 2000\nscreenshot " + (work / "anna.png").string());
    auto bert = startApp(phone("bert", "PXR_2"), "wait 2000\nscreenshot " + (work / "bert.png").string());
    ASSERT_EQ(anna->wait(), 0);
    ASSERT_EQ(bert->wait(), 0);
    EXPECT_EQ(lampIn(work / "anna.png"), "lit");
    EXPECT_EQ(lampIn(work / "bert.png"), "lit");
    EXPECT_TRUE(printed("ping\tPXR_1\t"));
    EXPECT_TRUE(printed("ping\tPXR_2\t"));
}

TEST_F(PartyTest, FirstStartAsksForANameAndLaterStartsShowTheMenu) {
    fs::path data = phone("phone");
    // The name field sits at 30% of the stage height; the save arrow at the bottom, right of the lamp.
    ASSERT_EQ(runApp(data, "wait 1200\nscreenshot " + (work / "first.png").string() +
                               "\ntap 160 180\ntype Gustav\nwait 200\ntap 130 435\nwait 1300\nscreenshot " +
                               (work / "saved.png").string()),
              0);
    EXPECT_FALSE(showsMenu(work / "first.png")) << colourAt(work / "first.png", 45, 270).text();
    EXPECT_TRUE(showsMenu(work / "saved.png")) << colourAt(work / "saved.png", 45, 270).text();
    const std::string settings = readFile(data / "user.xml");
    EXPECT_NE(settings.find("<username>Gustav</username>"), std::string::npos) << settings;
    EXPECT_TRUE(std::regex_search(peerIdIn(data / "user.xml"), std::regex("^PXR_[0-9]+$"))) << settings;

    ASSERT_EQ(runApp(data, "wait 1200\nscreenshot " + (work / "second.png").string()), 0);
    EXPECT_TRUE(showsMenu(work / "second.png")) << colourAt(work / "second.png", 45, 270).text();
}

TEST_F(PartyTest, AFirstStartInLandscapeReachesTheMenuThroughTheSaveButton) {
    fs::path data = phone("phone");
    // At 480x320 the page is drawn smaller: the name line at 30 % of the height, the save
    // arrow at the bottom right of the lamp; the menu's back arrow then shows at (139, 167).
    ASSERT_EQ(runApp(data, "wait 1200\ntap 100 115\ntype Gustav\nwait 200\ntap 110 290\nwait 1300\nscreenshot " +
                               (work / "menu.png").string() + "\nwait 100",
                     "480x320"),
              0);
    EXPECT_TRUE(showsMenu(work / "menu.png", 139, 167)) << colourAt(work / "menu.png", 139, 167).text();
    EXPECT_NE(readFile(data / "user.xml").find("<username>Gustav</username>"), std::string::npos);
}

}  // namespace
