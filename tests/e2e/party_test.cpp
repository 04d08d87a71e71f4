// A whole party on 127.0.0.1: the real tavolex, headless and driven by UI scripts, against the
// real tavoserve, each test in a peer group of its own.
#include "under_timeout.h"

#include "support/DemoMedia.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "platform/camera/sources/PatternCamera.h"
#include "platform/core/EventLoop.h"
#include "platform/media/JpegCodec.h"
#include "platform/xml/XMLDocument.h"
#include "relay/LocalHttpServer.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PMessage.h"

#include <cairo.h>
#include <curl/curl.h>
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
// Waits, however busy the machine, until the lamp shows its green light (a failed wait ends the
// script with status 2).
const std::string kLampLit = "await 40 450 9ce15b 20000\n";

// Upper bounds for `timeout`, so that no program outlives a test that died before stopping it.
constexpr int kServerSeconds = 60;
constexpr int kAppSeconds = 30;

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
    // The scripts' coordinates are those of a 320x480 stage unless `size` names another.
    std::unique_ptr<TavoserveProcess> startApp(const fs::path& dataDir, const std::string& script,
                                               const std::string& size = "320x480",
                                               const std::vector<std::string>& more = {}) {
        fs::path file = dataDir.parent_path() / (dataDir.filename().string() + "-script.txt");
        writeFile(file, script + "\nquit\n");
        std::vector<std::string> args{"--headless", "--size", size, "--script", file.string(), "--interface",
                                      "127.0.0.1", "--group", group, "--data-dir", dataDir.string()};
        args.insert(args.end(), more.begin(), more.end());
        return underTimeout(kAppSeconds, TAVOLEX_BIN, args);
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

TEST_F(PartyTest, LampLightsAndTheServerHearsThePhone) {
    startServer();
    fs::path data = phone("phone");
    ASSERT_EQ(runApp(data, kLampLit + "screenshot " + (work / "lamp.png").string()), 0);
    EXPECT_EQ(lampIn(work / "lamp.png"), "lit");
    // A phone without settings made its own peer id and kept it at exit.
    const std::string peer = peerIdIn(data / "user.xml");
    ASSERT_FALSE(peer.empty());
    EXPECT_TRUE(printed("ping\t" + peer + "\t"));
}

TEST_F(PartyTest, SongRequestIconAsksTheServerForTheList) {
    startServer();
    // The request icon is the menu's second page: one swipe from right to left.
    ASSERT_EQ(runApp(phone("phone", "PXR_1"), kLampLit + "screenshot " + (work / "menu.png").string() +
                                                  "\nswipe 280 300 40 300 300\nwait 600\ntap 160 260\nwait 1000"),
              0);
    ASSERT_EQ(lampIn(work / "menu.png"), "lit") << "the icon only asks while the server is present";
    EXPECT_TRUE(printed("songlist\tPXR_1\t"));
}

TEST_F(PartyTest, MessagesQueuedWhileTheServerIsDownAreSentInOrderOnceItStarts) {
    fs::path data = phone("phone", "PXR_1", queuedRequests("PXR_1"));
    auto app = startApp(data, "wait 2000\nscreenshot " + (work / "before.png").string() + "\n" + kLampLit + "screenshot " +
                                  (work / "after.png").string() + "\nwait 1000");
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
    auto anna = startApp(phone("anna", "PXR_1"), kLampLit + "screenshot " + (work / "anna.png").string());
    auto bert = startApp(phone("bert", "PXR_2"), kLampLit + "screenshot " + (work / "bert.png").string());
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

// Photos: the real phone with the synthetic camera on the phone's own stage size, the real
// server keeping what it receives, and a relay on loopback hearing the announcement.
class PhotoPartyTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        inbox = work / "inbox";
        pictures = work / "pictures";
        server = underTimeout(kServerSeconds, TAVOSERVE_BIN,
                              {"--interface", "127.0.0.1", "--group", group, "--songs", media->songs().string(),
                               "--sounds", media->sounds().string(), "--inbox", inbox.string()});
        writeFile(work / "tavolex.conf",
                  "[relay]\nurl = \"" + relay.url() + "\"\nallow_plain_http = true\n");
    }

    // A phone named `user` that keeps its pictures; `script` runs after the menu is up.
    int runPhone(const std::string& user, const std::string& script) {
        fs::path data = work / "phone";
        fs::create_directories(data);
        writeFile(data / "user.xml", "<userdata><config><username>" + user +
                                         "</username><peeruser>PXR_7</peeruser><keepImages>true</keepImages>"
                                         "</config><queue></queue></userdata>");
        auto app = startApp(data, "wait 1500\n" + script, "640x960",
                            {"--camera", "pattern:2048x1536", "--pictures-dir",
                             pictures.string(), "--config", (work / "tavolex.conf").string()});
        // The relay answers on this loop while the phone runs.
        loop.runUntil([&] { return app->finished(); }, kAppSeconds * 1000.0);
        return app->wait();
    }

    std::vector<fs::path> filesIn(const fs::path& dir, const std::string& ext = ".jpg") const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ext) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Waits for `n` kept files in the inbox.
    std::vector<fs::path> kept(std::size_t n) {
        eventually([&] { return filesIn(inbox).size() >= n; });
        return filesIn(inbox);
    }

    platform::EventLoop loop;
    LocalHttpServer relay;
    fs::path inbox, pictures;
};

// The camera icon is the menu's first page; accept and reject stand at 0.4 and 0.6 of the
// width, the turns at 50 from either edge, all at 0.9 of the height. Each step waits until the
// stage shows what it acts on (the framing of a photo takes a while on a busy machine): the
// menu's sky at (320, 120), the camera screen's black there, the preview's white frame at (25, 640).
const std::string kMenuShown = "await 320 120 6fc4f1 20000\n";
const std::string kCameraShown = "await 320 120 000000 20000\n";
const std::string kPreviewShown = "await 25 640 ffffff 20000\n";
const std::string kTakePhoto = kMenuShown + "tap 320 360\n" + kCameraShown + "key enter\n" + kPreviewShown;
// After the menu is back the photo is on its way; the phone stays a while to send it.
const std::string kAccept = "tap 256 864\n" + kMenuShown + "wait 1500\n";

struct Decoded {
    platform::BitmapDataPtr picture;
    bool baseline = false;
};

Decoded decode(const fs::path& jpg) {
    const std::string bytes = readFile(jpg);
    Decoded d;
    d.baseline = bytes.find("\xFF\xC0", 0, 2) != std::string::npos && bytes.find("\xFF\xC2", 0, 2) == std::string::npos;
    d.picture = platform::JpegCodec::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 4096,
                                            16u << 20);
    return d;
}

// Whether the picture shows `rgb` at (fx, fy) of the photo inside its frame: the photo, W by H,
// lies b / 2 inside a frame of W + b by H + b, b a tenth of the longer side.
bool photoShows(const platform::BitmapData& p, double fx, double fy, double W, double H, std::uint32_t rgb) {
    const double b = 0.1 * std::max(W, H);
    const int x = int((b / 2 + fx * W) / (W + b) * p.width()), y = int((b / 2 + fy * H) / (H + b) * p.height());
    const std::uint32_t got = p.getPixel32(x, y);
    for (int shift : {16, 8, 0})
        if (std::abs(int((got >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 30) return false;
    return true;
}

TEST_F(PhotoPartyTest, APhotoIsFramedSentKeptAndAnnouncedAndATurnedSecondOneFollows) {
    ASSERT_EQ(runPhone("Anna", kTakePhoto + "screenshot " + (work / "preview.png").string() + "\n" + kAccept +
                                   kTakePhoto + "tap 50 864\nwait 300\nscreenshot " + (work / "turned.png").string() +
                                   "\n" + kAccept),
              0);
    auto files = kept(2);
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files)
        EXPECT_TRUE(std::regex_match(f.filename().string(), std::regex("Anna_[0-9]{13}\\.jpg"))) << f;

    using P = platform::PatternCamera;
    Decoded first = decode(files[0]);
    EXPECT_TRUE(first.baseline);
    ASSERT_TRUE(first.picture);
    EXPECT_EQ(first.picture->width(), 1024);
    EXPECT_EQ(first.picture->height(), 791);
    EXPECT_TRUE(photoShows(*first.picture, 0.3, 0.3, 2048, 1536, P::TOP_LEFT));
    EXPECT_TRUE(photoShows(*first.picture, 0.75, 0.25, 2048, 1536, P::TOP_RIGHT));
    EXPECT_TRUE(photoShows(*first.picture, 0.3, 0.6, 2048, 1536, P::BOTTOM_LEFT));
    EXPECT_TRUE(photoShows(*first.picture, 0.75, 0.75, 2048, 1536, P::BOTTOM_RIGHT));

    // The left turn button turns clockwise: the top-left quarter now stands top right.
    Decoded second = decode(files[1]);
    ASSERT_TRUE(second.picture);
    EXPECT_EQ(second.picture->width(), 593);
    EXPECT_EQ(second.picture->height(), 768);
    EXPECT_TRUE(photoShows(*second.picture, 0.75, 0.3, 1536, 2048, P::TOP_LEFT));
    EXPECT_TRUE(photoShows(*second.picture, 0.75, 0.75, 1536, 2048, P::TOP_RIGHT));
    EXPECT_TRUE(photoShows(*second.picture, 0.25, 0.3, 1536, 2048, P::BOTTOM_LEFT));

    EXPECT_TRUE(printed("file\tAnna\t" + files[0].filename().string() + "\t" + files[0].filename().string()));
    EXPECT_EQ(filesIn(pictures).size(), 2u) << "a copy of each in the pictures folder";
    EXPECT_TRUE(filesIn(work / "phone").empty()) << "the sent photo files are gone from the data folder";
    int announced = 0;
    for (const auto& r : relay.requests()) {
        char* text = curl_unescape(r.body.c_str(), int(r.body.size()));
        std::string body = text;
        curl_free(text);
        std::replace(body.begin(), body.end(), '+', ' ');
        announced += body.find("Anna hat ein Foto geschossen!") != std::string::npos;
    }
    EXPECT_EQ(announced, 2);
}

TEST_F(PhotoPartyTest, RejectSendsNothingAndEscapeReturnsToTheMenu) {
    // The script itself fails (status 2) unless the menu's sky shows after the reject and after
    // the escape: a screenshot taken a frame later may already have a drifting cloud there.
    ASSERT_EQ(runPhone("Anna", kTakePhoto + "tap 384 864\n" + kMenuShown + "tap 320 360\n" + kCameraShown +
                                   "screenshot " + (work / "camera.png").string() + "\nkey escape\n" + kMenuShown),
              0);
    // The camera screen is black where the menu is bright.
    const Rgb camera = colourAt(work / "camera.png", 320, 120);
    EXPECT_LT(std::max({camera.r, camera.g, camera.b}), 30) << camera.text();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(filesIn(inbox).empty());
    EXPECT_TRUE(filesIn(pictures).empty());
    EXPECT_TRUE(filesIn(work / "phone").empty());
}

TEST_F(PhotoPartyTest, AUserWithASlashInTheNameGetsAPhotoThrough) {
    ASSERT_EQ(runPhone("AC/DC", kTakePhoto + kAccept), 0);
    auto files = kept(1);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex("AC_DC_[0-9]{13}\\.jpg"))) << files[0];
    EXPECT_TRUE(printed("file\tAC/DC\t" + files[0].filename().string() + "\t" + files[0].filename().string()));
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
