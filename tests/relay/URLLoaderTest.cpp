/*
 * Drives URLLoader against the local HTTP server, with a fresh event loop in each test, and uses
 * Outcome to record which events each load fires. The tests cover how statuses map to events
 * (below 400 completes, the rest are IO errors), and a GET carrying its form in the query string.
 * They also cover unreachable or unusable addresses, and what a loader does when destroyed or
 * closed during a transfer.
 */
#include "LocalHttpServer.h"

#include "platform/core/EventLoop.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/URLLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

using namespace platform;

namespace {

// What a loader reported: the event types in order and the last error text.
struct Outcome {
    std::vector<std::string> events;
    std::string errorText;

    // Listens for both outcomes, so a test sees whether exactly one fired.
    void listen(URLLoader& loader) {
        loader.addEventListener(Event::COMPLETE, [this](Event& e) { events.push_back(e.type()); });
        loader.addEventListener(IOErrorEvent::IO_ERROR, [this](Event& e) {
            events.push_back(e.type());
            errorText = static_cast<IOErrorEvent&>(e).text;
        });
    }
};

TEST(URLLoaderTest, AnswersBelow400CompleteAndOthersAreIoErrors) {
    struct Case {
        int status;
        std::string event;
    } cases[] = {{200, Event::COMPLETE}, {201, Event::COMPLETE}, {404, IOErrorEvent::IO_ERROR},
                 {500, IOErrorEvent::IO_ERROR}};
    EventLoop loop;
    LocalHttpServer server;
    // One server serves every case; answerWith sets the status of the next answer, and
    // requests().back() is the latest request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.answerWith(c.status);
        URLLoader loader;
        Outcome outcome;
        outcome.listen(loader);
        loader.load(URLRequest(server.url() + "/page?x=1"));
        ASSERT_TRUE(loop.runUntil([&] { return !outcome.events.empty(); }, 10000));
        EXPECT_EQ(outcome.events, std::vector<std::string>{c.event});
        EXPECT_EQ(loader.status(), c.status);
        EXPECT_EQ(server.requests().back().method, "GET");
        EXPECT_EQ(server.requests().back().target, "/page?x=1");
        if (c.event == Event::COMPLETE) {
            // "ok" is the fixed body the server sends with every status.
            EXPECT_EQ(loader.data(), "ok");
        }
    }
}

TEST(URLLoaderTest, GetCarriesItsFormInTheQuery) {
    EventLoop loop;
    LocalHttpServer server;
    auto form = std::make_shared<URLVariables>();
    // The expected target shows that setting "a" again replaces "b c" and keeps its place ahead of
    // "d", and that "ü" is sent as percent-encoded UTF-8.
    form->set("a", "b c");
    form->set("d", "ü");
    form->set("a", "e");
    URLRequest request(server.url() + "/q");
    request.data = form;
    // A loader constructed with a request starts loading without a call to load().
    URLLoader loader(request);
    ASSERT_TRUE(loop.runUntil([&] { return !server.requests().empty(); }, 10000));
    EXPECT_EQ(server.requests()[0].target, "/q?a=e&d=%C3%BC");
}

TEST(URLLoaderTest, UnreachableAndForbiddenAddressesAreIoErrors) {
    EventLoop loop;
    // A port that was just free: nothing listens there.
    unsigned short closedPort;
    {
        // Binding to port 0 and letting the acceptor close at the end of the scope leaves a port
        // with no listener.
        asio::ip::tcp::acceptor probe(loop.io(), {asio::ip::address_v4::loopback(), 0});
        closedPort = probe.local_endpoint().port();
    }
    // A refused connection, a file address and a string that is no url at all.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(closedPort) + "/", std::string("file:///etc/hostname"),
                                   std::string("not a url")}) {
        SCOPED_TRACE(url);
        URLLoader loader;
        Outcome outcome;
        outcome.listen(loader);
        loader.load(URLRequest(url));
        ASSERT_TRUE(loop.runUntil([&] { return !outcome.events.empty(); }, 10000));
        EXPECT_EQ(outcome.events, std::vector<std::string>{IOErrorEvent::IO_ERROR});
        EXPECT_FALSE(outcome.errorText.empty());
    }
}

TEST(URLLoaderTest, ForgottenLoadersFinishAndClosedOnesStop) {
    EventLoop loop;
    LocalHttpServer server;
    // Destroyed at once: the request still goes out.
    URLLoader{URLRequest(server.url() + "/forgotten")};
    ASSERT_TRUE(loop.runUntil([&] { return !server.requests().empty(); }, 10000));
    EXPECT_EQ(server.requests()[0].target, "/forgotten");
    // Waits for the forgotten transfer to end, so that the second part starts with none active.
    ASSERT_TRUE(loop.runUntil([&] { return CurlMulti::of(loop).activeTransfers() == 0; }, 10000));

    server.stayMute();
    URLLoader closed;
    Outcome outcome;
    outcome.listen(closed);
    closed.load(URLRequest(server.url() + "/closed"));
    ASSERT_TRUE(loop.runUntil([&] { return server.requests().size() == 2; }, 10000));
    // The muted server never answers, so the transfer is still running when close() removes it.
    closed.close();
    EXPECT_EQ(CurlMulti::of(loop).activeTransfers(), 0u);
    // One loop turn with zero timeout lets any queued events run; none may reach the listeners.
    loop.runOnce(0);
    EXPECT_TRUE(outcome.events.empty());
}

}  // namespace
