// Song upload and the live feed end to end: the real tavolex (headless, UI scripts, the phone's
// 640x960 stage) and the real tavoserve on 127.0.0.1, each test in a peer group of its own, and
// a relay stub on 127.0.0.1 that records the posts.
#include "under_timeout.h"

#include "relay/LocalHttpServer.h"
#include "support/DemoMedia.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Seconds the wrapper `timeout` allows before stopping each program; the server's limit is longer
// because it runs alongside the whole test.
constexpr int kServerSeconds = 60;
constexpr int kAppSeconds = 40;

// The menu on the 640x960 stage: a swipe pages to the next icon, a tap on its upper part starts it.
const std::string kNextIcon = "swipe 580 600 120 600 300\nwait 700\n";
const std::string kTapIcon = "tap 320 450\n";

// '+' becomes a space and "%XX" becomes the byte with those two hex digits, so "Zoe%3A+Hallo"
// gives "Zoe: Hallo"; a '%' without two following characters is copied as it is.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits the body on '&' and each pair at its first '='; a pair without '=' maps its name to "",
// and a repeated name keeps its last value.
std::map<std::string, std::string> formFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::istringstream in(body);
    for (std::string pair; std::getline(in, pair, '&');) {
        std::size_t eq = pair.find('=');
        fields[percentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
    }
    return fields;
}

// A screenshot's pixels, to compare what two moments showed.
class Screenshot {
public:
    // On failure cairo returns an error surface rather than null, so ok() has to be checked before
    // any pixel is read.
    explicit Screenshot(const fs::path& png)
        : image_(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy) {}
    bool ok() const { return cairo_surface_status(image_.get()) == CAIRO_STATUS_SUCCESS; }
    // 0xRRGGBB; the stage is opaque.
    std::uint32_t at(int x, int y) const {
        // The row starts at data + y * stride; each pixel is one 32-bit word, and the mask drops
        // the top byte. Nothing checks the bounds, so callers keep within 640x960.
        const unsigned char* row = cairo_image_surface_get_data(image_.get()) + y * cairo_image_surface_get_stride(image_.get());
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }
    // Pixels of the rectangle that differ from `other`'s.
    int differences(const Screenshot& other, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) != other.at(x, y);
        return n;
    }
    // Pixels of the rectangle dark enough to be text.
    int dark(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::uint32_t c = at(x, y);
                // The sum of the three channels must be below 200 of 765: 0x404040 gives 192 and
                // counts, 0x444444 gives 204 and does not.
                n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 200;
            }
        return n;
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image_;
};

// Each test gets its own group and a work directory holding a music folder of three demo songs
// under new names plus a text file, a phone data directory whose user is Zoe, and a config that
// points the relay at the local stub with four credentials.
class UploadFeedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = std::make_unique<DemoMedia>(MAKE_DEMO_MEDIA); }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override {
        static int n = 0;
        group = "tavolex-upload-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        fs::create_directories(work / "music");
        // The songs are renamed and one has an upper-case extension, so what reaches the inbox
        // shows that the names come from the files and not from the songs' tags.
        fs::copy_file(media->songs() / "sommerabend.mp3", work / "music" / "a_erster.mp3");
        fs::copy_file(media->songs() / "tanz_im_hof.mp3", work / "music" / "b_zweiter.MP3");
        fs::copy_file(media->songs() / "letzte_runde.mp3", work / "music" / "c_dritter.mp3");
        // Not a song, so it must not appear among the uploads.
        writeFile(work / "music" / "liesmich.txt", "kein Lied");
        fs::create_directories(work / "phone");
        writeFile(work / "phone" / "user.xml",
                  "<userdata><config><username>Zoe</username><peeruser>PXR_7</peeruser>"
                  "<keepImages>false</keepImages></config><queue></queue></userdata>");
        // Plain HTTP is allowed because the stub listens on loopback without TLS.
        writeFile(work / "tavolex.conf", "[relay]\nurl = \"" + relay.url() +
                                              "\"\nallow_plain_http = true\nconsumer_key = \"ck\"\n"
                                              "consumer_secret = \"cs\"\naccess_token = \"at\"\n"
                                              "access_token_secret = \"ats\"\n");
    }
    void TearDown() override {
        // The live-feed test starts no server, so there is nothing to stop.
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
    }

    void startServer() {
        server = underTimeout(kServerSeconds, TAVOSERVE_BIN,
                              {"--interface", "127.0.0.1", "--group", group, "--songs", media->songs().string(),
                               "--sounds", media->sounds().string(), "--inbox", (work / "inbox").string()});
    }
    // Runs tavolex with the script, serving the relay stub meanwhile; returns its exit status.
    int runApp(const std::string& script, std::size_t relayPosts) {
        fs::path file = work / "script.txt";
        writeFile(file, script + "\nquit\n");
        auto app = underTimeout(kAppSeconds, TAVOLEX_BIN,
                                {"--headless", "--size", "640x960", "--script", file.string(), "--interface",
                                 "127.0.0.1", "--group", group, "--data-dir", (work / "phone").string(), "--config",
                                 (work / "tavolex.conf").string(), "--music-dir", (work / "music").string()});
        loop.runUntil([&] { return relay.requests().size() >= relayPosts; }, 25000);
        int status = app->wait();
        // A post sent just before the end.
        loop.runUntil([&] { return relay.requests().size() >= relayPosts; }, 1000);
        return status;
    }
    // Checks that every post carries the four credentials from tavolex.conf and returns the posts'
    // messages in arrival order.
    std::vector<std::string> posts() const {
        std::vector<std::string> out;
        for (const auto& r : relay.requests()) {
            auto f = formFields(r.body);
            EXPECT_EQ(f["consumerKey"], "ck");
            EXPECT_EQ(f["consumerSecret"], "cs");
            EXPECT_EQ(f["accessToken"], "at");
            EXPECT_EQ(f["accessTokenSecret"], "ats");
            out.push_back(f["message"]);
        }
        return out;
    }
    std::vector<std::string> fileLines() {
        std::vector<std::string> out;
        // rfind at 0 only matches at the start, so this keeps the lines that begin with "file\t".
        for (const auto& line : server->lines())
            if (line.rfind("file\t", 0) == 0) out.push_back(line);
        return out;
    }

    static inline std::unique_ptr<DemoMedia> media;
    platform::EventLoop loop;
    LocalHttpServer relay;
    TempDir work;
    std::string group;
    std::unique_ptr<TavoserveProcess> server;
};

TEST_F(UploadFeedTest, PickedSongsReachTheJukeboxInOrderAndAreAnnounced) {
    startServer();
    // The upload icon is the menu's third; the browser opens on the first file.
    ASSERT_EQ(runApp("wait 1500\n" + kNextIcon + kNextIcon + kTapIcon + "wait 300\nscreenshot " +
                         (work / "browser.png").string() + "\nkey space\nkey down\nkey space\nkey enter\nwait 4000",
                     2),
              0);
    // The two uploads arrive in the order they were picked, under their own file names and with
    // Zoe as the sender.
    EXPECT_EQ(fileLines(), (std::vector<std::string>{"file\tZoe\ta_erster.mp3\ta_erster.mp3",
                                                     "file\tZoe\tb_zweiter.MP3\tb_zweiter.MP3"}));
    EXPECT_EQ(readFile(work / "inbox" / "a_erster.mp3"), readFile(work / "music" / "a_erster.mp3"));
    EXPECT_EQ(readFile(work / "inbox" / "b_zweiter.MP3"), readFile(work / "music" / "b_zweiter.MP3"));
    EXPECT_FALSE(fs::exists(work / "inbox" / "c_dritter.mp3"));
    auto announced = posts();
    // Sorted because the two announcements may reach the relay in either order.
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, (std::vector<std::string>{"Zoe hat ein Lied beigesteuert: Sommerabend von Die Grillmeister",
                                                   "Zoe hat ein Lied beigesteuert: Tanz im Hof von Kapelle Kellerassel"}));
}

TEST_F(UploadFeedTest, EscapeSendsNothing) {
    startServer();
    // One file is selected and then escape leaves, so no upload and no post are expected.
    ASSERT_EQ(runApp("wait 1500\n" + kNextIcon + kNextIcon + kTapIcon + "wait 300\nkey space\nkey escape\nwait 2000", 0),
              0);
    EXPECT_TRUE(fileLines().empty());
    EXPECT_TRUE(relay.requests().empty());
}

TEST_F(UploadFeedTest, LiveFeedPostsLongEnoughTextsThroughTheRelay) {
    // The live feed is the menu's last icon, one swipe backwards; it needs no server.
    const std::string feed = "swipe 120 600 580 600 300\nwait 700\n" + kTapIcon + "wait 1200\n";
    const std::string shot = "screenshot " + (work / "feed").string();
    // Taps the bubble, types "Hallo", sends that short text and takes a screenshot, then taps
    // again, adds a space and "Party" and sends; only the second send is expected to post.
    ASSERT_EQ(runApp("wait 800\n" + feed + shot + "-placeholder.png\ntap 320 300\nwait 100\n" + shot +
                         "-empty.png\ntype Hallo\ntap 90 540\nwait 300\n" + shot + "-short.png\ntap 320 300\nkey space\ntype Party\n" +
                         "tap 90 540\nwait 1500\n" + shot + "-menu.png\n" + kTapIcon + "wait 1200\n" + shot +
                         "-again.png",
                     1),
              0);
    EXPECT_EQ(posts(), std::vector<std::string>{"Zoe:  Hallo Party"});

    const std::string base = (work / "feed").string();
    Screenshot placeholder(base + "-placeholder.png"), empty(base + "-empty.png"), shortText(base + "-short.png"),
        menu(base + "-menu.png"), again(base + "-again.png");
    ASSERT_TRUE(placeholder.ok() && empty.ok() && shortText.ok() && menu.ok() && again.ok());
    // The writing area of the bubble and its counter (92 with the placeholder, 111 once tapped).
    const int text[] = {180, 230, 570, 450}, counter[] = {472, 128, 520, 166};
    EXPECT_GT(placeholder.dark(text[0], text[1], text[2], text[3]), 200) << "the placeholder shows";
    // With the placeholder gone, the writing area is almost empty.
    EXPECT_LT(empty.dark(text[0], text[1], text[2], text[3]), 60) << "a tap clears it (a caret may blink)";
    EXPECT_GT(empty.differences(placeholder, counter[0], counter[1], counter[2], counter[3]), 20);
    EXPECT_GT(shortText.dark(text[0], text[1], text[2], text[3]), 100) << "a short text stays on the page";
    // The menu's orange arrow is back; the next visit shows the placeholder and its count again.
    std::uint32_t arrow = menu.at(90, 378);
    // A red channel above 200 and a blue one below 120 pick out the orange of the arrow.
    EXPECT_TRUE((arrow >> 16) > 200 && (arrow & 0xFF) < 120) << std::hex << arrow;
    // Going back shows exactly the same pixels as the first visit, so the text sent earlier was
    // not kept.
    EXPECT_EQ(again.differences(placeholder, text[0], text[1], text[2], text[3]), 0);
    EXPECT_EQ(again.differences(placeholder, counter[0], counter[1], counter[2], counter[3]), 0);
}

}  // namespace
