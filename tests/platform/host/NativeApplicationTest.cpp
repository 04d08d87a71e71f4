/*
 * Tests the application object reached through nativeApplication(): exit requests and the EXITING
 * event, activation changes and the system idle mode, plus the override of Capabilities::os(). The
 * fixture sends exits to a vector instead of ending the process. Its destructor undoes every
 * change, because the object is not owned by the test.
 */
#include "platform/app/Capabilities.h"
#include "platform/app/NativeApplication.h"
#include "platform/app/SystemIdleMode.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {

class NativeApplicationTest : public ::testing::Test {
protected:
    NativeApplicationTest() {
        // The handler records the code, so requestExit can be observed without ending the process.
        app.setExitHandler([this](int code) { exits.push_back(code); });
    }
    // Clears the handlers, removes the listeners and resets the active flag and idle mode that any
    // test may have changed.
    ~NativeApplicationTest() override {
        app.setExitHandler(nullptr);
        app.setIdleModeHandler(nullptr);
        for (auto& [type, id] : listeners) app.removeEventListener(type, id);
        app.setActive(false);
        app.setSystemIdleMode(SystemIdleMode::NORMAL);
    }
    void listen(const std::string& type, EventDispatcher::Callback cb) {
        listeners.emplace_back(type, app.addEventListener(type, std::move(cb)));
    }

    EventLoop loop{EventLoop::ClockKind::Manual};
    NativeApplication& app = nativeApplication();
    std::vector<int> exits;
    std::vector<std::pair<std::string, EventDispatcher::ListenerId>> listeners;
};

TEST_F(NativeApplicationTest, ExitingCanBePreventedOnlyWhenCancelable) {
    int exiting = 0;
    listen(Event::EXITING, [&](Event& e) {
        ++exiting;
        e.preventDefault();
    });
    // A cancelable request returns false once EXITING is prevented, and the exit handler is not
    // called.
    EXPECT_FALSE(app.requestExit(0));
    EXPECT_TRUE(exits.empty());
    // A signal's exit cannot be refused.
    EXPECT_TRUE(app.requestExit(0, false));
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(exiting, 2);
}

TEST_F(NativeApplicationTest, AFailingExitingListenerDoesNotKeepTheApplicationAlive) {
    // The handler swallows the listener's exception, and the exit goes ahead with code 3.
    loop.setErrorHandler([](std::exception_ptr) {});
    listen(Event::EXITING, [](Event&) { throw std::runtime_error("save failed"); });
    EXPECT_TRUE(app.requestExit(3));
    EXPECT_EQ(exits, std::vector<int>{3});
}

TEST_F(NativeApplicationTest, ExitWithoutAHostStopsTheLoop) {
    // With no exit handler, exit stops the event loop.
    app.setExitHandler(nullptr);
    app.exit(0);
    EXPECT_TRUE(loop.stopped());
}

TEST_F(NativeApplicationTest, ActivationIsSentOnlyOnChange) {
    std::vector<std::string> heard;
    listen(Event::ACTIVATE, [&](Event& e) { heard.push_back(e.type()); });
    listen(Event::DEACTIVATE, [&](Event& e) { heard.push_back(e.type()); });
    app.setActive(true);
    // The second call repeats the current state and sends nothing.
    app.setActive(true);
    app.setActive(false);
    EXPECT_EQ(heard, (std::vector<std::string>{Event::ACTIVATE, Event::DEACTIVATE}));
}

TEST_F(NativeApplicationTest, IdleModeReachesTheHostAndRejectsUnknownModes) {
    std::vector<std::string> modes;
    app.setIdleModeHandler([&](const std::string& m) { modes.push_back(m); });
    EXPECT_EQ(app.systemIdleMode(), SystemIdleMode::NORMAL);
    app.setSystemIdleMode(SystemIdleMode::KEEP_AWAKE);
    // An unknown mode throws, leaves the mode unchanged and is not passed to the idle-mode
    // handler.
    EXPECT_THROW(app.setSystemIdleMode("sleepy"), std::invalid_argument);
    EXPECT_EQ(app.systemIdleMode(), SystemIdleMode::KEEP_AWAKE);
    EXPECT_EQ(modes, std::vector<std::string>{SystemIdleMode::KEEP_AWAKE});
}

TEST(Capabilities, OsIsTheRealSystemUnlessOverridden) {
    std::string real = Capabilities::os();
    // The test expects the real system string to start with "Linux ".
    EXPECT_EQ(real.rfind("Linux ", 0), 0u) << real;
    Capabilities::setOs("iPhone OS 4.1 iPhone3,1");
    EXPECT_EQ(Capabilities::os(), "iPhone OS 4.1 iPhone3,1");
    // An empty override goes back to the real system string.
    Capabilities::setOs("");
    EXPECT_EQ(Capabilities::os(), real);
}

}  // namespace
