// The real tavoserve binary on 127.0.0.1, driven by the application's own peer-group client.
#include "tavoserve_process.h"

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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

using platform::EventLoop;
using C = TavoserveConstants;
namespace fs = std::filesystem;

// A phone: the client and the records addressed to it.
class Phone {
public:
    // The listener keeps only records whose receip is this phone's peer, so answers meant for
    // another phone in the same group are dropped. It captures this, so the Phone has to stay
    // where it was built for as long as its client can deliver events.
    Phone(const std::string& group, const std::string& peer) : client(group, peer, "Anna"), _peer(peer) {
        client.addEventListener(P2PEvent::MESSAGE_RECEIVED, [this](platform::Event& e) {
            auto m = static_cast<P2PEvent&>(e).message();
            if (m->receip() == _peer) received.push_back(m);
        });
    }
    // The first record addressed here with that token, or null.
    P2PMessagePtr answer(const std::string& token) const {
        // Scans in arrival order, so if the same token came twice the earlier record wins;
        // request() clears the list first so that an answer to an earlier question cannot satisfy
        // a new one.
        for (const auto& m : received)
            if (m->message() == token) return m;
        return nullptr;
    }
    // Wraps the token and the optional data in a P2PMessage with this phone's peer and
    // C::USERNAME, then hands it to the client.
    void send(const std::string& token, const std::string& data = "") {
        client.sendMessageObject(std::make_shared<P2PMessage>(_peer, token, C::USERNAME, data));
    }

    P2PClient client;
    // Every record addressed to this phone, in the order it arrived.
    std::vector<P2PMessagePtr> received;

private:
    std::string _peer;
};

// Each test gets a fresh tavoserve process on loopback, in a group of its own, with the demo songs
// and sounds and an inbox inside a temporary directory; TearDown expects its stop to report exit
// status 0.
class TavoserveTest : public ::testing::Test {
protected:
    // The demo media are built once for the whole suite and released after its last test.
    static void SetUpTestSuite() {
        media = std::make_unique<DemoMedia>(MAKE_DEMO_MEDIA);
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override {
        // The jukebox plays into nothing, in real time.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The test's own client talks only over loopback, the same interface the server is given.
        platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
        // The counter lives across tests in this process, so with pid 4242 the first test uses
        // "tavolex-e2e-4242-1" and the second "tavolex-e2e-4242-2".
        static int n = 0;
        // A group of its own, so that a party on this machine neither answers nor hears the test.
        group = "tavolex-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        // Only the path is set here; it goes to the server through --inbox.
        inbox = work.path() / "inbox";
        server = std::make_unique<TavoserveProcess>(
            TAVOSERVE_BIN, std::vector<std::string>{"--interface", "127.0.0.1", "--group", group, "--songs",
                                                    media->songs().string(), "--sounds",
                                                    media->sounds().string(), "--inbox", inbox.string()});
    }
    void TearDown() override { EXPECT_EQ(server->stop(), 0); }

    // Gives up after 15000 on the real clock and returns false, which callers turn into a failed
    // expectation.
    bool runUntil(const std::function<bool()>& done) { return loop.runUntil(done, 15000); }

    // Pings as the shell does until the pong comes.
    void connect(Phone& phone) {
        ASSERT_TRUE(runUntil([&] {
            // A logic_error from sendText is swallowed and the ping is simply sent again on the
            // next turn, for as long as the outer 15000 allow.
            try {
                phone.client.sendText(C::ECHO_SENT, C::USERNAME);
            } catch (const std::logic_error&) {
            }
            // Each attempt waits only 200 for the pong, so a lost ping is repeated instead of
            // stalling the whole test.
            return loop.runUntil([&] { return phone.answer(C::ECHO_RECEIVED) != nullptr; }, 200);
        }));
    }

    // Returns null if no answer with answerToken came within the time limit; callers check this
    // with ASSERT_TRUE before using the reply.
    P2PMessagePtr request(Phone& phone, const std::string& token, const std::string& answerToken) {
        phone.received.clear();
        phone.send(token);
        runUntil([&] { return phone.answer(answerToken) != nullptr; });
        return phone.answer(answerToken);
    }

    // Waits until the server has printed the line; lines are tab-separated: event, peer or sender,
    // then a detail.
    bool printed(const std::string& line) {
        return runUntil([&] { return server->printed(line); });
    }

    static inline std::unique_ptr<DemoMedia> media;
    EventLoop loop{EventLoop::ClockKind::Real};
    TempDir work;
    fs::path inbox;
    std::string group;
    std::unique_ptr<TavoserveProcess> server;
};

TEST_F(TavoserveTest, AnswersPingsAndListsAndCountsPlays) {
    Phone phone(group, "phone-1");
    connect(phone);
    EXPECT_TRUE(printed("ping\tphone-1\t"));

    auto reply = request(phone, C::ECHO_SONGLIST_REQUEST, C::ECHO_SONGLIST_RETURN);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->user(), C::USERNAME);
    EXPECT_TRUE(printed("songlist\tphone-1\t"));
    // The reply's data is an XML document whose first child is the list; each child of it is one
    // song whose attributes are songname, artist, played and file.
    auto list = platform::XMLDocument::create(*reply->data())->firstChild();
    ASSERT_TRUE(list);
    std::vector<std::string> songs;
    std::string sommerabend;
    for (const auto& song : list->childNodes()) {
        const auto& a = song->attributes();
        // A missing attribute shows as "?" so that it appears in the comparison below instead of
        // stopping the test.
        songs.push_back(a.get("songname").value_or("?") + " / " + a.get("artist").value_or("?") + " / " +
                        a.get("played").value_or("?"));
        if (a.get("songname") == "Sommerabend") sommerabend = a.get("file").value_or("");
    }
    // A fresh server has played nothing, so every count is 0; the order is the order in which the
    // server lists them.
    EXPECT_EQ(songs, (std::vector<std::string>{"Letzte Runde / Die Grillmeister / 0",
                                               "Sommerabend / Die Grillmeister / 0",
                                               "Tanz im Hof / Kapelle Kellerassel / 0", "ohne / Unbekannt / 0"}));
    ASSERT_FALSE(sommerabend.empty());

    // A song of the list is played and counted; anything else is refused.
    phone.send(C::ECHO_SONG_REQUEST, sommerabend);
    // Only a file name taken from the list itself is accepted.
    EXPECT_TRUE(printed("song\tphone-1\t" + sommerabend));
    phone.send(C::ECHO_SONG_REQUEST, "/etc/passwd");
    EXPECT_TRUE(printed("song-refused\tphone-1\t/etc/passwd"));
    // The play is logged as done before the list is requested again, so the new count can be
    // relied on.
    EXPECT_TRUE(printed("played\tphone-1\t" + sommerabend));
    reply = request(phone, C::ECHO_SONGLIST_REQUEST, C::ECHO_SONGLIST_RETURN);
    ASSERT_TRUE(reply);
    std::map<std::string, std::string> played;
    // Keyed by the file attribute, so the four songs give four entries.
    for (const auto& song : platform::XMLDocument::create(*reply->data())->firstChild()->childNodes())
        played[song->attributes().get("file").value_or("")] = song->attributes().get("played").value_or("");
    EXPECT_EQ(played[sommerabend], "1");
    // Of the four entries, only the song that was played has changed; the other three still show
    // 0.
    EXPECT_EQ(std::count_if(played.begin(), played.end(), [](const auto& p) { return p.second == "0"; }), 3);

    reply = request(phone, C::ECHO_SOUNDLIST_REQUEST, C::ECHO_SOUNDLIST_RETURN);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(printed("soundlist\tphone-1\t"));
    EXPECT_EQ(*reply->data(), "<sounds><sound file=\"air_horn.mp3\" /><sound file=\"applaus.mp3\" />"
                              "<sound file=\"tusch.mp3\" /></sounds>");
    phone.send(C::ECHO_SOUND_REQUEST, "tusch.mp3");
    EXPECT_TRUE(printed("sound\tphone-1\ttusch.mp3"));
    // A relative path that leaves the sounds folder is refused even though it names an existing
    // song.
    phone.send(C::ECHO_SOUND_REQUEST, "../songs/sommerabend.mp3");
    EXPECT_TRUE(printed("sound-refused\tphone-1\t../songs/sommerabend.mp3"));
}

// Two phones share one group and one server; each must see only the records addressed to it.
TEST_F(TavoserveTest, EachPhoneGetsItsOwnAnswers) {
    Phone one(group, "phone-1"), two(group, "phone-2");
    connect(one);
    connect(two);
    // Both pongs went to their own phone only.
    EXPECT_EQ(std::count_if(one.received.begin(), one.received.end(),
                            [](const auto& m) { return m->receip() != "phone-1"; }),
              0);
    ASSERT_TRUE(request(one, C::ECHO_SOUNDLIST_REQUEST, C::ECHO_SOUNDLIST_RETURN));
    // The predicate is never true, so this just runs the loop for 200 to give any stray answer
    // time to reach the second phone.
    loop.runUntil([] { return false; }, 200);
    EXPECT_FALSE(two.answer(C::ECHO_SOUNDLIST_RETURN));
}

TEST_F(TavoserveTest, KeepsReceivedFilesUnderSafeNamesInTheInbox) {
    Phone phone(group, "phone-1");
    connect(phone);
    // name is what the phone sends (nullopt sends none), logged is how the server prints it with
    // tabs, newlines and backslashes escaped, and kept is the name in the inbox. Worked examples:
    // a second "Anna_1734.jpg" becomes "Anna_1734-1.jpg"; "../../x" keeps only "x"; ".." and no
    // name fall back to "file", then "file-1"; "ü" and "ß" are two UTF-8 bytes each, so four
    // underscores.
    struct Case {
        std::optional<std::string> name;
        std::string logged;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"Anna_1734.jpg", "Anna_1734.jpg", "Anna_1734.jpg"},
        {"Anna_1734.jpg", "Anna_1734.jpg", "Anna_1734-1.jpg"},
        {"../../x", "../../x", "x"},
        {"..", "..", "file"},
        {"C:\\Musik\\..\\lied.mp3", "C:\\\\Musik\\\\..\\\\lied.mp3", "lied.mp3"},
        {".bashrc", ".bashrc", "bashrc"},
        {"Tanz im\tHof\n.mp3", "Tanz im\\tHof\\n.mp3", "Tanz_im_Hof_.mp3"},
        {"Grüße.mp3", "Grüße.mp3", "Gr____e.mp3"},
        {std::nullopt, "", "file-1"},
    };
    for (const auto& c : cases) {
        // The content names its expected file, so no two files are alike.
        auto bytes = std::make_shared<platform::ByteArray>("content of " + c.kept);
        // The sender field is "Anna", and that is what the server prints as the second field, not
        // the peer.
        phone.client.sendMessageObject(std::make_shared<P2PFile>("Anna", "Foto vonAnna", bytes, c.name, std::nullopt));
        EXPECT_TRUE(printed("file\tAnna\t" + c.logged + "\t" + c.kept)) << c.kept;
    }
    std::set<std::string> kept, expected;
    // The inbox holds exactly the nine names and nothing else.
    for (const auto& entry : fs::directory_iterator(inbox)) kept.insert(entry.path().filename().string());
    for (const auto& c : cases) expected.insert(c.kept);
    EXPECT_EQ(kept, expected);
    // Nothing landed beside or above the inbox.
    std::set<std::string> beside;
    // The temporary directory holds only the inbox, so no name escaped upwards.
    for (const auto& entry : fs::directory_iterator(work.path())) beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, std::set<std::string>{"inbox"});
}

TEST_F(TavoserveTest, FilesBeyondTheInboxLimitAreRefusedWithOneLine) {
    // Replaced by one with a small inbox; stopped perhaps before it handles signals.
    server->stop();
    server = std::make_unique<TavoserveProcess>(
        TAVOSERVE_BIN, std::vector<std::string>{"--interface", "127.0.0.1", "--group", group, "--inbox",
                                                inbox.string(), "--inbox-limit", "1KB"});
    Phone phone(group, "phone-1");
    connect(phone);
    // 600 bytes: one photo fits within 1KB, but two (1200) do not.
    auto photo = std::make_shared<platform::ByteArray>(std::string(600, 'j'));
    phone.client.sendMessageObject(std::make_shared<P2PFile>("Anna", "Foto vonAnna", photo, "a.jpg", std::nullopt));
    EXPECT_TRUE(printed("file\tAnna\ta.jpg\ta.jpg"));
    phone.client.sendMessageObject(std::make_shared<P2PFile>("Anna", "Foto vonAnna", photo, "b.jpg", std::nullopt));
    EXPECT_TRUE(printed("file-refused\tAnna\tb.jpg"));
    EXPECT_TRUE(fs::exists(inbox / "a.jpg"));
    EXPECT_FALSE(fs::exists(inbox / "b.jpg"));
}

// Each process gets only these arguments: an octet above 255, a multicast address, a missing songs
// folder, an unknown option, --songs without a value and a size that is not a number.
TEST(TavoserveOptionsTest, BadOptionsExitWithTwo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--interface", "10.1.2.300"}, {"--interface", "224.0.0.1"},
          {"--songs", "/nonexistent/songs"}, {"--no-such-option"}, {"--songs"}, {"--inbox-limit", "lots"}}) {
        TavoserveProcess bad(TAVOSERVE_BIN, args);
        // Exit status 2 for each, and not one printed line; args[0] labels a failure.
        EXPECT_EQ(bad.wait(), 2) << args[0];
        EXPECT_TRUE(bad.lines().empty());
    }
}

}  // namespace
