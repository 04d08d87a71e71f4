/*
 * Runs real P2PClient instances against each other over serverless peer groups on the loopback
 * interface, and checks what they send and report. Each test gets a fresh group name and a
 * real-clock event loop whose error handler counts exceptions that escape into the loop. Inbox
 * collects each client's message, file-received and file-sent events in order. Since a client
 * cannot send before it has joined, tests repeat warm-up texts until every receiver has heard its
 * peers, wait out stragglers and clear the inboxes before sending what they check. Further tests
 * cover addressing to one user or the server, malformed incoming records, a failed join and how
 * often a large photo leaves its sender.
 */
#include <cerrno>
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/FileStream.h"
#include "platform/filesystem/IOError.h"
#include "platform/net/GroupWire.h"
#include "platform/net/NetworkSettings.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using platform::EventLoop;

// Received events of one client, in order.
struct Inbox {
    // types and records stay index-aligned: entry i of both comes from the same event.
    std::vector<std::string> types;
    std::vector<P2PMessagePtr> records;

    void listen(P2PClient& client) {
        for (const auto& type : {P2PEvent::MESSAGE_RECEIVED, P2PEvent::FILE_RECEIVED, P2PEvent::FILE_SENT})
            client.addEventListener(type, [this](platform::Event& e) {
                types.push_back(e.type());
                // Every type listened for here is delivered as a P2PEvent, and the cast relies on
                // that.
                records.push_back(static_cast<P2PEvent&>(e).message());
            });
    }
    void clear() {
        types.clear();
        records.clear();
    }
};

class P2PClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
        // Counts across the tests of this process; together with the process id it gives each test
        // a distinct group name.
        static int n = 0;
        // A group of its own, so that a party running on this machine cannot answer.
        group = "tavolex-link-test-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        // Exceptions that reach the loop are counted, not rethrown, and several tests expect the
        // count to stay 0.
        loop.setErrorHandler([this](std::exception_ptr) { ++loopErrors; });
    }

    // True once done holds; gives up at the loop's limit of 10000.
    bool runUntil(const std::function<bool()>& done) { return loop.runUntil(done, 10000); }

    // Sends from `from` until `to` has heard something, so both have joined and see each other.
    void connect(P2PClient& from, Inbox& to) {
        ASSERT_TRUE(runUntil([&] {
            try {
                // Before the join, sendText throws std::logic_error, which just means trying again
                // next round.
                from.sendText("warm-up");
            } catch (const std::logic_error&) {
            }
            // Each round waits up to 100 for a warm-up to arrive before sending another.
            return loop.runUntil([&] { return !to.types.empty(); }, 100);
        }));
        // Warm-ups still on their way must not count for the test.
        loop.runUntil([] { return false; }, 200);
        to.clear();
    }

    EventLoop loop{EventLoop::ClockKind::Real};
    std::string group;
    int loopErrors = 0;
};

TEST_F(P2PClientTest, SendsBeforeJoiningFailAfterStamping) {
    P2PClient client(group, "peer-a", "Anna");
    // Both sends fail with std::logic_error because the client has not joined yet.
    EXPECT_THROW(client.sendText("HalloServer!", "BRASQSERVER"), std::logic_error);
    auto record = std::make_shared<P2PMessage>("peer-a", "x", "BRASQSERVER");
    EXPECT_THROW(client.sendMessageObject(record), std::logic_error);
    // The record was stamped with the client's user name before the send failed.
    EXPECT_EQ(record->userName(), "Anna");
    EXPECT_FALSE(client.neighbours());
}

TEST_F(P2PClientTest, TextRecordsAreStampedAndArriveAsMessageEvents) {
    P2PClient a(group, "peer-a", "Anna");
    P2PClient b(group, "peer-b", "Bert");
    Inbox heardByA, heardByB;
    heardByA.listen(a);
    heardByB.listen(b);
    connect(a, heardByB);

    // The time stamp must fall between this read of the clock and the one after arrival.
    auto before = P2PMessage::now();
    a.sendText("HalloServer!", "BRASQSERVER");
    ASSERT_TRUE(runUntil([&] { return heardByB.records.size() == 1; }));
    const P2PMessage& m = *heardByB.records[0];
    EXPECT_EQ(heardByB.types[0], P2PEvent::MESSAGE_RECEIVED);
    EXPECT_EQ(m.type(), "textMessage");
    EXPECT_EQ(m.user(), "peer-a");
    EXPECT_EQ(m.userName(), "Anna");
    EXPECT_EQ(m.message(), "HalloServer!");
    // receip holds the addressee given as the second argument.
    EXPECT_EQ(m.receip(), "BRASQSERVER");
    EXPECT_EQ(m.data(), "");
    EXPECT_GE(m.time(), before);
    EXPECT_LE(m.time(), P2PMessage::now());

    // One argument addresses everybody; a new user name goes on the records sent after it.
    a.setUserName("Anna B.");
    a.sendText("EySacknaseGibMirDieInfosFürDasSoundBoard");
    ASSERT_TRUE(runUntil([&] { return heardByB.records.size() == 2; }));
    EXPECT_EQ(heardByB.records[1]->receip(), "receiveAll");
    EXPECT_EQ(heardByB.records[1]->userName(), "Anna B.");
    EXPECT_EQ(heardByB.records[1]->message(), "EySacknaseGibMirDieInfosFürDasSoundBoard");

    // A caller's own record is stamped in place; a text record is not reported as sent.
    auto record = std::make_shared<P2PMessage>("peer-a", "EyDuPissnelkeGibMIrDieSongliste!", "BRASQSERVER");
    // A time set by the caller is sent unchanged: the receiver sees 1000 ms, not the moment of
    // sending.
    record->setTime(P2PMessage::Time(std::chrono::milliseconds(1000)));
    EXPECT_EQ(a.sendMessageObject(record), record);
    EXPECT_EQ(record->userName(), "Anna B.");
    ASSERT_TRUE(runUntil([&] { return heardByB.records.size() == 3; }));
    EXPECT_EQ(heardByB.records[2]->time(), record->time());
    // The receiver gets a record of its own, not the sender's object.
    EXPECT_NE(heardByB.records[2], record);
    // The sender hears neither its own texts nor any sent report for them.
    EXPECT_TRUE(heardByA.types.empty());
    EXPECT_FALSE(b.neighbours());
}

TEST_F(P2PClientTest, FileRecordsAreReportedOnceWhenSentAndArriveAsFileEvents) {
    P2PClient a(group, "peer-a", "Anna");
    P2PClient b(group, "peer-b", "Bert");
    Inbox heardByA, heardByB;
    heardByA.listen(a);
    heardByB.listen(b);
    connect(a, heardByB);

    auto bytes = std::make_shared<platform::ByteArray>(std::string(100000, 'j'));
    auto photo = std::make_shared<P2PFile>("Anna", "Foto vonAnna", bytes, "Anna_1.jpg", "file:///store/Anna_1.jpg");
    std::optional<std::string> stampedWhenReported;
    a.addEventListener(P2PEvent::FILE_SENT, [&](platform::Event& e) {
        stampedWhenReported = static_cast<P2PEvent&>(e).message()->userName();
    });
    // FILE_SENT fires inside sendMessageObject, before the loop runs, and the record it carries
    // already holds the sender's user name.
    EXPECT_EQ(a.sendMessageObject(photo), photo);
    ASSERT_EQ(heardByA.types, std::vector<std::string>{P2PEvent::FILE_SENT});
    EXPECT_EQ(heardByA.records[0], photo);
    EXPECT_EQ(stampedWhenReported, "Anna");

    // The file arrives as a P2PFile with its 100000 bytes and both names intact.
    ASSERT_TRUE(runUntil([&] { return heardByB.records.size() == 1; }));
    EXPECT_EQ(heardByB.types[0], P2PEvent::FILE_RECEIVED);
    auto received = std::dynamic_pointer_cast<P2PFile>(heardByB.records[0]);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->bytes()->bytes(), bytes->bytes());
    EXPECT_EQ(received->fileName(), "Anna_1.jpg");
    EXPECT_EQ(received->fileURL(), "file:///store/Anna_1.jpg");
    EXPECT_EQ(received->userName(), "Anna");
    EXPECT_EQ(received->data(), "");

    // sendFile reads the file itself and reports nothing.
    TempDir dir;
    platform::File song((dir / "Tanz im Hof.mp3").string());
    {
        platform::FileStream out;
        out.open(song, platform::FileMode::WRITE);
        out.writeUTFBytes("ID3 and frames");
    }
    // sendFile takes the file name and URL from the File, stamps the user name and addresses
    // everybody.
    auto sent = b.sendFile(song, "Neuer Song vonBert");
    EXPECT_EQ(sent->fileName(), "Tanz im Hof.mp3");
    EXPECT_EQ(sent->fileURL(), song.url());
    EXPECT_EQ(sent->userName(), "Bert");
    EXPECT_EQ(sent->receip(), "receiveAll");
    ASSERT_TRUE(runUntil([&] { return heardByA.records.size() == 2; }));
    EXPECT_EQ(heardByA.types[1], P2PEvent::FILE_RECEIVED);
    EXPECT_EQ(std::dynamic_pointer_cast<P2PFile>(heardByA.records[1])->bytes()->toString(), "ID3 and frames");
    // peer-b's only event is the earlier FILE_RECEIVED; sendFile fired no FILE_SENT.
    EXPECT_EQ(heardByB.types.size(), 1u);

    // A file that does not exist makes the read throw IOError.
    EXPECT_THROW(b.sendFile(platform::File((dir / "missing.mp3").string())), platform::IOError);
}

TEST_F(P2PClientTest, ReceiveDropsBadRecordsAndListenerErrorsAndGoesOn) {
    P2PClient client(group, "peer-b", "Bert");
    Inbox heard;
    heard.listen(client);
    bool throwOnce = true;
    // Registered after the Inbox listener, so the first text is still recorded before this throws.
    client.addEventListener(P2PEvent::MESSAGE_RECEIVED, [&](platform::Event&) {
        if (throwOnce) {
            throwOnce = false;
            throw std::runtime_error("list reply that cannot be read");
        }
    });

    // A member that sends whatever it likes.
    platform::NetConnection connection;
    connection.connect(platform::NetConnection::SERVERLESS);
    ASSERT_TRUE(runUntil([&] { return connection.connected(); }));
    // A raw member of the same group, outside P2PClient, so it can send records the client would
    // never build.
    platform::NetGroup raw(connection, P2PClient::groupspec(group));
    // One neighbour means the raw member sees the client, so the client can receive what it sends.
    ASSERT_TRUE(runUntil([&] { return raw.neighborCount() == 1; }));

    platform::PropertyBag text{{"type", "textMessage"}, {"message", "HalloClient!"}};
    // An unknown type, an empty record and a file record with bad bytes are dropped; only the two
    // texts may become events.
    for (const platform::PropertyBag& bag :
         {platform::PropertyBag{{"type", "otherMessage"}, {"message", "x"}}, platform::PropertyBag{},
          platform::PropertyBag{{"type", "fileMessage"}, {"bytes", "not bytes"}}, text, text})
        raw.sendToAllNeighbors(bag);
    ASSERT_TRUE(runUntil([&] { return heard.records.size() == 2; }));
    loop.runUntil([] { return false; }, 50);
    EXPECT_EQ(heard.types, (std::vector<std::string>{P2PEvent::MESSAGE_RECEIVED, P2PEvent::MESSAGE_RECEIVED}));
    EXPECT_EQ(heard.records[1]->message(), "HalloClient!");
    // The raw text carried no user, so none is reported.
    EXPECT_EQ(heard.records[1]->user(), std::nullopt);
    EXPECT_FALSE(throwOnce);
    // The listener's exception never reached the loop's error handler, and the second text still
    // arrived after it.
    EXPECT_EQ(loopErrors, 0);
}

}  // namespace

namespace {

TEST_F(P2PClientTest, AJoinThatFailsIsSaidOnceAndTriedAgainEverySecond) {
    // An address of no interface here: the group cannot open its sockets.
    platform::NetworkSettings::setInterfaceAddress("192.0.2.1");
    ::testing::internal::CaptureStderr();
    P2PClient client(group, "peer-a", "Anna");
    // No join can succeed during this wait, which is long enough for more than one retry at one
    // per second.
    loop.runUntil([] { return false; }, 2500);
    // The interface comes up: the next try joins.
    platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
    const bool joined = runUntil([&] {
        try {
            client.sendText("hello");
            return true;
        } catch (const std::logic_error&) {
            return false;
        }
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(joined);
    // Exactly one line, naming the program, the group and the address, however many tries failed.
    EXPECT_EQ(err, std::string(program_invocation_short_name) + ": cannot join the peer group " + group +
                       " on 192.0.2.1; trying again every second\n");
}

TEST_F(P2PClientTest, RecordsForOneUserGoToThatUserAndTheServerOnce) {
    // The records addressed to one user are also delivered to BRASQSERVER.
    P2PClient server(group, "BRASQSERVER"), anna(group, "peer-a"), ben(group, "peer-b");
    Inbox atServer, atAnna, atBen;
    atServer.listen(server);
    atAnna.listen(anna);
    atBen.listen(ben);
    // Everybody speaks once to everybody, so each knows where the others are.
    auto heardFromBothOthers = [](const Inbox& inbox) {
        std::set<std::string> users;
        for (const auto& r : inbox.records) users.insert(r->user().value_or(""));
        return users.size() == 2;
    };
    ASSERT_TRUE(runUntil([&] {
        for (auto* c : {&server, &anna, &ben}) {
            try {
                c->sendText("warm-up");
            } catch (const std::logic_error&) {
            }
        }
        return loop.runUntil([&] { return heardFromBothOthers(atServer) && heardFromBothOthers(atAnna) &&
                                          heardFromBothOthers(atBen); },
                             100);
    }));
    loop.runUntil([] { return false; }, 200);
    atAnna.clear();
    atBen.clear();
    atServer.clear();
    // peer-a should get the server's text, peer-b's text to it and peer-b's text to all, 3 in all.
    // The server gets peer-b's two texts, including the one addressed to peer-a. peer-b hears
    // nothing, since a sender does not hear its own records.
    server.sendText("HalloClient!", "peer-a");
    ben.sendText("hi Anna", "peer-a");
    ben.sendText("an alle");
    ASSERT_TRUE(runUntil([&] { return atAnna.records.size() == 3 && atServer.records.size() == 2; }));
    // Waiting on shows that no extra copies follow.
    loop.runUntil([] { return false; }, 200);
    EXPECT_EQ(atAnna.records.size(), 3u);
    ASSERT_EQ(atBen.records.size(), 0u);
    EXPECT_EQ(atServer.records.size(), 2u);
    EXPECT_EQ(loopErrors, 0);
}

TEST_F(P2PClientTest, APhotoForEverybodyReachesEachMemberOnceWithoutFloodingTheSender) {
    // With the server, the photo leaves the phone once and the server hands it on; without,
    // the phones pass it on among themselves and it leaves the phone at most three times.
    for (bool withServer : {true, false}) {
        SCOPED_TRACE(withServer ? "with the server" : "without a server");
        // A separate group for each run, so the two parties never mix.
        const std::string party = group + (withServer ? "-server" : "-phones");
        std::vector<std::unique_ptr<P2PClient>> clients;
        // Sized once and never grown, since the listeners hold each element's address.
        std::deque<Inbox> inboxes(6);
        for (int i = 0; i < 6; ++i) {
            // With the server, client 0 takes the server's user; each user name equals its user
            // id.
            std::string user = i == 0 && withServer ? "BRASQSERVER" : "peer-" + std::to_string(i);
            clients.push_back(std::make_unique<P2PClient>(party, user, user));
            inboxes[std::size_t(i)].listen(*clients.back());
        }
        // Five distinct users means this member has heard every other one.
        auto heardFromAll = [](const Inbox& inbox) {
            std::set<std::string> users;
            for (const auto& r : inbox.records) users.insert(r->user().value_or(""));
            return users.size() == 5;
        };
        ASSERT_TRUE(runUntil([&] {
            for (auto& c : clients) {
                try {
                    c->sendText("warm-up");
                } catch (const std::logic_error&) {
                }
            }
            return loop.runUntil([&] { return std::all_of(inboxes.begin(), inboxes.end(), heardFromAll); }, 100);
        }));
        loop.runUntil([] { return false; }, 200);
        for (auto& inbox : inboxes) inbox.clear();

        P2PClient& sender = *clients[1];
        auto bytes = std::make_shared<platform::ByteArray>(std::string(3 * 1024 * 1024, 'f'));
        auto photo = std::make_shared<P2PFile>("peer-1", "Foto vonpeer-1", bytes, "peer-1_1.jpg", "");
        const std::uint64_t before = sender.bytesSent();
        sender.sendMessageObject(photo);
        // The size of one encoded copy plus 128 of slack; the bound allows one copy with the
        // server and three without.
        const std::uint64_t once = platform::GroupWire::encodeRecord(photo->toPropertyBag())->size() + 128;
        EXPECT_LE(sender.bytesSent() - before, (withServer ? 1 : 3) * once);
        // True when every member but the sender, at index 1, holds n records.
        auto received = [&](std::size_t n) {
            for (std::size_t i = 0; i < inboxes.size(); ++i)
                if (i != 1 && inboxes[i].records.size() != n) return false;
            return true;
        };
        ASSERT_TRUE(runUntil([&] { return received(1); }));
        // Waiting on after the first copies arrive shows that no member receives the photo twice.
        loop.runUntil([] { return false; }, 300);
        EXPECT_TRUE(received(1));
        for (std::size_t i = 0; i < inboxes.size(); ++i) {
            if (i == 1) continue;
            EXPECT_EQ(inboxes[i].types[0], P2PEvent::FILE_RECEIVED);
            auto file = std::dynamic_pointer_cast<P2PFile>(inboxes[i].records[0]);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->bytes()->length(), bytes->length());
        }
        // The sender reports the photo once as sent and never receives it back.
        EXPECT_EQ(inboxes[1].types, std::vector<std::string>{P2PEvent::FILE_SENT});
    }
    EXPECT_EQ(loopErrors, 0);
}

}  // namespace
