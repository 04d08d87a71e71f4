/*
 * These tests check that requests sent by the shell's pages wait in Main's message queue until the
 * server answers a ping for this device, and then go out in order. They also check that the queue
 * is copied into the user settings file: once at once, then at most once a second. That copy lets
 * the queue outlive an exit and come back on the next start. ServerPeer joins the same loopback
 * group as a second client that acts as the server, and pump/pumpFor move the manual clock while
 * the sockets deliver. The shell is reached only through events: REQUEST_PEER_TRANSMISSION on a
 * display object queues a request, and MESSAGE_RECEIVED on Main::P2P fakes a server reply.
 */
#include "ShellFixture.h"
#include "assets/ServerOn.h"
#include "Decorations.h"
#include "menu/BrasqIcon.h"
#include "menu/ServerConnectionIndicator.h"
#include "menu/TavolexMenu.h"
#include "platform/app/NativeApplication.h"
#include "platform/net/NetStatusEvent.h"
#include "assets/MenuPrev.h"
#include "assets/SettingIcon.h"
#include "settings/Settings.h"
#include "utils/p2p/P2PObjectFactory.h"
#include "platform/filesystem/FileStream.h"
#include "platform/xml/XMLDocument.h"
#include "soundboard/SoundBoard.h"
#include "uploader/SongUploader.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/events/P2PEvent.h"

#include <fstream>
#include <sstream>
#include <thread>

using namespace platform;

namespace {

// Plays the server on loopback: counts the pings of one device, keeps what else it sends, in
// order, and answers a ping only when told.
class ServerPeer {
public:
    // The client takes the server's user name in the test's own group, so the shell's pings to
    // that name reach it. It listens for file events as well as text, because the photo test sends
    // a P2PFile.
    explicit ServerPeer(std::string device)
        : device_(std::move(device)), client_(Main::GROUP, TavoserveConstants::USERNAME, TavoserveConstants::USERNAME) {
        for (const auto& type : {P2PEvent::MESSAGE_RECEIVED, P2PEvent::FILE_RECEIVED})
            client_.addEventListener(type, [this](Event& e) {
                const P2PMessagePtr& m = static_cast<P2PEvent&>(e).message();
                // Messages from any sender other than the watched device are dropped here, so
                // counts and lists hold only that device's traffic.
                if (m->user() != device_) return;
                // A ping is ECHO_SENT addressed to the server's user name. It is counted, not
                // stored, so `received` holds only the released requests, in arrival order.
                if (m->message() == TavoserveConstants::ECHO_SENT && m->receip() == TavoserveConstants::USERNAME)
                    ++pings;
                else
                    received.push_back(m);
            });
    }
    // The pong is addressed to the device's peer name; OnlyAPongForThisDeviceMarksTheServerPresent
    // shows that a pong with any other addressee is ignored.
    void answer() { client_.sendText(TavoserveConstants::ECHO_RECEIVED, device_); }

    // Both fields are public so the tests' pump conditions can read them after each clock step.
    int pings = 0;
    std::vector<P2PMessagePtr> received;

private:
    std::string device_;
    // Destroying the peer destroys this client; the lamp test resets the peer to take the server
    // out of the group.
    P2PClient client_;
};

class MessageQueueTest : public ShellFixture {
public:
    // Steps the clock in small steps while the sockets do their work, until `done` or 20 s
    // of the shell's time.
    bool pump(const std::function<bool()>& done) {
        // 4000 steps of 5 ms make the 20 s of shell time. The 200 µs sleeps add up to about 0.8 s
        // of real time for the socket traffic to arrive.
        for (int i = 0; i < 4000; ++i) {
            if (done()) return true;
            loop.advance(5);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A last check after the final step, so a condition met on step 4000 still counts.
        return done();
    }
    void pumpFor(double ms) {
        // The time is rounded up to whole 5 ms steps: pumpFor(300) makes 60 steps, and
        // pumpFor(2500) makes 500.
        for (double t = 0; t < ms; t += 5) {
            loop.advance(5);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    P2PMessagePtr request(const std::string& text) {
        // The sender is this device's peer name and the addressee is the server's user name, as a
        // page would build it.
        return std::make_shared<P2PMessage>(Main::USER->peeruser(), text, TavoserveConstants::USERNAME);
    }
    void send(EventDispatcher& from, const P2PMessagePtr& m) {
        P2PEvent e(P2PEvent::REQUEST_PEER_TRANSMISSION, m);
        // The event is dispatched on `from`, not on Main, so the tests can check which objects
        // pass the request on to the queue.
        from.dispatchEvent(e);
    }
    void receive(const std::string& token, const std::string& receip, const std::string& data = "") {
        P2PEvent e(P2PEvent::MESSAGE_RECEIVED,
                   std::make_shared<P2PMessage>(TavoserveConstants::USERNAME, token, receip, data));
        Main::P2P->dispatchEvent(e);
    }

    // Lamp, server-dependent icons and CONNECTED, which always agree.
    bool serverShownPresent() {
        bool lamp = childOfType<ServerOn>(*main->serverLamp())->visible();
        bool icons = dynamic_cast<BrasqIcon&>(*main->menu()->items()[1]).active();
        // A lamp or icon that disagrees with CONNECTED fails inside the helper, so callers only
        // assert the returned flag.
        EXPECT_EQ(lamp, Main::CONNECTED);
        EXPECT_EQ(icons, Main::CONNECTED);
        return Main::CONNECTED;
    }

    std::vector<std::string> texts(const std::vector<P2PMessagePtr>& list) {
        std::vector<std::string> out;
        // A record without message text shows as "".
        for (auto& m : list) out.push_back(m->message().value_or(""));
        return out;
    }
    std::vector<std::string> queued() {
        // Copies the queue front first, so the comparisons check order as well as content.
        return texts({main->messageQueue().begin(), main->messageQueue().end()});
    }

    // A photo file as the photo page leaves it.
    P2PMessagePtr photo() {
        std::filesystem::create_directories(dir / "photos");
        photoPath = dir / "photos" / "Dr.Who_1.JPG";
        // The file holds 20 bytes. The last test compares the sent file's length with this text
        // and checks that the file is gone after sending.
        std::ofstream(photoPath) << "not really a picture";
        File file(photoPath.string());
        auto bytes = std::make_shared<ByteArray>();
        FileStream stream;
        stream.open(file, FileMode::READ);
        // The whole file is read into the byte array before the record is built.
        stream.readBytes(*bytes);
        stream.close();
        return std::make_shared<P2PFile>(Main::USER->peeruser(), "Foto von Anna", bytes, file.name(), file.url());
    }
    std::filesystem::path photoPath;

    // The queue as the settings file holds it now, as a later start would find it.
    std::vector<std::string> stored() {
        UserSettings settings;
        std::vector<std::string> out;
        for (const auto& node : settings.queueXML())
            if (auto m = P2PObjectFactory::getObjectXML(*node)) out.push_back(m->message().value_or(""));
        return out;
    }
    void exitNow() {
        // A no-op handler is set for the exit request and then cleared, so the shell goes through
        // its exit handling while the test keeps running.
        nativeApplication().setExitHandler([](int) {});
        nativeApplication().requestExit(0);
        nativeApplication().setExitHandler(nullptr);
    }
};

using Texts = std::vector<std::string>;

TEST_F(MessageQueueTest, TheFileHoldsTheQueueAtOnceAndAtMostOneWriteASecondFollows) {
    storeUserName("Anna");
    startAndInit();
    // The user name is stored before start, so init does not force the settings page, and requests
    // go straight to the queue.
    send(*main, request("one"));
    // With no earlier write, the first change reaches the file at once.
    EXPECT_EQ(stored(), Texts{"one"}) << "a request is on disk before anything else happens";
    loop.advance(300);
    send(*main, request("two"));
    send(*main, request("three"));
    EXPECT_EQ(stored(), Texts{"one"}) << "changes within the second are gathered";
    // 300 + 699 = 999 ms after the first write, so the file still holds only "one".
    loop.advance(699);
    EXPECT_EQ(stored(), Texts{"one"});
    // At 1000 ms the changes gathered since the first write are written in one go.
    loop.advance(1);
    EXPECT_EQ(stored(), (Texts{"one", "two", "three"}));

    // The settings page saves whenever it is left: with the queue, not an empty one.
    tap(*main->settingsButton());
    ASSERT_EQ(main->activePage(), main->settingsPage());
    // The file is removed first, so whatever is read next comes only from the page's save.
    std::filesystem::remove(dir / UserSettings::FILE_NAME);
    tap(*main->settingsPage()->saveButton());
    EXPECT_EQ(stored(), (Texts{"one", "two", "three"}));

    // The pong sends the queue: the file forgets it too.
    ::testing::internal::CaptureStderr();  // the client has not joined: each send is refused and said
    // A pong for this device releases the whole queue.
    receive(TavoserveConstants::ECHO_RECEIVED, Main::USER->peeruser());
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(main->messageQueue().empty());
    // The emptied queue reaches the file with the next write, one second later.
    loop.advance(1000);
    EXPECT_EQ(stored(), Texts{});
}

TEST_F(MessageQueueTest, QuittingBeforeTheQueueIsRestoredKeepsTheStoredOne) {
    storeUserName("Anna");
    startAndInit();
    // Only "one" is written at once; the exit request must save the other two.
    for (const char* text : {"one", "two", "three"}) send(*main, request(text));
    exitNow();
    stop();
    ASSERT_EQ(stored(), (Texts{"one", "two", "three"}));

    // start() does not run init, and 100 ms is short of the 500 ms at which init runs, so the
    // queue has not been read back yet.
    start();
    loop.advance(100);
    exitNow();  // before the second start-up step
    stop();
    // Exiting with the queue not yet restored must leave the stored records as they were.
    EXPECT_EQ(stored(), (Texts{"one", "two", "three"}));

    startAndInit();
    // The full start-up reads the three records back in their stored order.
    EXPECT_EQ(queued(), (Texts{"one", "two", "three"}));
}

TEST_F(MessageQueueTest, WhenTheServerLeavesTheGroupTheLampGoesOffAndTheChecksBegin) {
    storeUserName("Anna");
    startAndInit();
    auto server = std::make_unique<ServerPeer>(Main::USER->peeruser());
    // The shell pings on its own after init; the pong is sent only once a ping has been seen.
    ASSERT_TRUE(pump([&] { return server->pings > 0; }));
    server->answer();
    ASSERT_TRUE(pump([&] { return Main::CONNECTED; }));
    EXPECT_TRUE(serverShownPresent());

    // Another member leaving changes nothing.
    NetStatusEvent other(NetStatusEvent::NET_STATUS, false, false, {"NetGroup.Neighbor.Disconnect", "status", {}, "0", ""});
    Main::P2P->dispatchEvent(other);
    EXPECT_TRUE(serverShownPresent());

    // Destroying the peer takes the server's client out of the group.
    server.reset();
    ASSERT_TRUE(pump([&] { return !Main::CONNECTED; })) << "the lamp stays lit after the server left";
    EXPECT_FALSE(serverShownPresent());
    // A fresh peer under the same name sees the shell's pings start again.
    server = std::make_unique<ServerPeer>(Main::USER->peeruser());
    ASSERT_TRUE(pump([&] { return server->pings > 0; })) << "the shell checks for a server again";
    server->answer();
    ASSERT_TRUE(pump([&] { return Main::CONNECTED; }));
}

TEST_F(MessageQueueTest, RequestsWaitForThePongAndGoOutInOrder) {
    storeUserName("Anna");
    startAndInit();
    ServerPeer server(Main::USER->peeruser());
    ASSERT_TRUE(pump([&] { return server.pings > 0; })) << "the shell pings every second until answered";
    // Being pinged is not enough; without a pong the lamp stays off.
    EXPECT_FALSE(serverShownPresent());

    // Through the three roads a request takes: bubbling to Main, and directly on the pages
    // that send while they are not shown.
    const auto one = request("one"), two = request("two"), three = request("three");
    // Menu item 0 sits under Main, so its request bubbles up to it.
    send(*main->menu()->items()[0], one);
    send(*main->soundBoard(), two);
    send(*main->uploader(), three);
    EXPECT_EQ(queued(), (std::vector<std::string>{"one", "two", "three"}));
    pumpFor(300);
    // 300 ms without a pong: nothing has reached the server.
    EXPECT_TRUE(server.received.empty());

    server.answer();
    ASSERT_TRUE(pump([&] { return server.received.size() == 3; }));
    EXPECT_EQ(texts(server.received), (std::vector<std::string>{"one", "two", "three"}));
    // The shell fills in the stored user name, "Anna", before sending.
    EXPECT_EQ(server.received[0]->userName(), "Anna");
    EXPECT_EQ(one->userName(), "Anna") << "the queued record itself is stamped";
    EXPECT_TRUE(main->messageQueue().empty());
    EXPECT_TRUE(serverShownPresent());

    const int pings = server.pings;
    pumpFor(2500);
    // 2500 ms would hold two pings if the shell kept pinging once a second.
    EXPECT_EQ(server.pings, pings) << "no pings while the server is present";

    // A request while the lamp is on goes through a fresh ping and pong.
    send(*main, request("four"));
    // A new request turns CONNECTED off at once, before any ping goes out.
    EXPECT_FALSE(serverShownPresent());
    ASSERT_TRUE(pump([&] { return server.pings > pings; }));
    pumpFor(100);
    // The new request is held until the next pong, so the server still has only 3.
    EXPECT_EQ(server.received.size(), 3u);
    server.answer();
    ASSERT_TRUE(pump([&] { return server.received.size() == 4; }));
    EXPECT_TRUE(serverShownPresent());
}

TEST_F(MessageQueueTest, OnlyAPongForThisDeviceMarksTheServerPresent) {
    storeUserName("Anna");
    startAndInit();
    // The queued request shows, for each case, that nothing released it.
    send(*main, request("waiting"));
    struct Case {
        const char* name;
        std::string token, receip;
    };
    const Case cases[] = {
        {"pong for another device", TavoserveConstants::ECHO_RECEIVED, "PXR_123"},
        {"pong for everybody", TavoserveConstants::ECHO_RECEIVED, P2PMessage::RECEIVE_ALL},
        {"ping", TavoserveConstants::ECHO_SENT, Main::USER->peeruser()},
        {"unknown token", "HalloClient", Main::USER->peeruser()},
    };
    for (const Case& c : cases) {
        // Each fake reply must leave the lamp off and the request still queued.
        receive(c.token, c.receip);
        EXPECT_FALSE(serverShownPresent()) << c.name;
        EXPECT_EQ(queued(), std::vector<std::string>{"waiting"}) << c.name;
    }
}

TEST_F(MessageQueueTest, ARequestFromAShownPageIsQueuedOnce) {
    storeUserName("Anna");
    startAndInit();
    // The sound list reply shows the sound board; the assertion confirms it is now a child of
    // Main.
    receive(TavoserveConstants::ECHO_SOUNDLIST_RETURN, Main::USER->peeruser(), "<sounds>\n</sounds>");
    ASSERT_EQ(main->soundBoard()->parent(), main.get());
    auto inner = make<Sprite>();
    main->soundBoard()->addChild(inner);
    // The request passes through both the shown page and Main; the queue must hold it only once.
    send(*inner, request("play"));
    EXPECT_EQ(queued(), std::vector<std::string>{"play"});
}

TEST_F(MessageQueueTest, UnsentRequestsOutliveTheApplication) {
    storeUserName("Anna");
    startAndInit();
    const auto photoRecord = photo();
    send(*main, request("first"));
    send(*main, photoRecord);

    nativeApplication().setExitHandler([](int) {});
    nativeApplication().requestExit(0);
    nativeApplication().setExitHandler(nullptr);
    // Saving at exit copies the queue without emptying it.
    EXPECT_EQ(queued().size(), 2u) << "saving does not empty the queue";
    auto saved = XMLDocument::create([&] {
        std::ifstream in(dir / UserSettings::FILE_NAME);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }());
    std::string items;
    // Walks the saved XML at every depth and lists the type of each messageItem in document order,
    // with "?" for a missing type.
    std::function<void(const XMLNode&)> walk = [&](const XMLNode& n) {
        for (const auto& c : n.childNodes()) {
            if (c->nodeName() == "messageItem") items += c->attributes().get("type").value_or("?") + " ";
            walk(*c);
        }
    };
    walk(*saved);
    // Both record kinds are saved, the text before the file.
    EXPECT_EQ(items, "textMessage fileMessage ");
    stop();

    startAndInit();
    // The next start restores both records, the file by its message text.
    ASSERT_EQ(queued(), (std::vector<std::string>{"first", "Foto von Anna"}));
    ServerPeer server(Main::USER->peeruser());
    ASSERT_TRUE(pump([&] { return server.pings > 0; }));
    server.answer();
    ASSERT_TRUE(pump([&] { return server.received.size() == 2; }));
    EXPECT_EQ(texts(server.received), (std::vector<std::string>{"first", "Foto von Anna"}));
    auto file = std::dynamic_pointer_cast<P2PFile>(server.received[1]);
    ASSERT_TRUE(file);
    // The file record carries its bytes across the restart: 20 of them.
    EXPECT_EQ(file->bytes()->length(), std::string("not really a picture").size());
    EXPECT_FALSE(std::filesystem::exists(photoPath)) << "a sent photo is not kept unless asked";
}

}  // namespace
