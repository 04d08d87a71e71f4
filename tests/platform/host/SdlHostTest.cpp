/*
 * Tests SdlHost, which takes SDL events and direct calls and drives a stage: taps, keys, window
 * closing, focus, resizing, zoom, letterboxing and painting. HeadlessHost builds the host after
 * putting boxes a at (0, 0) and b at (200, 0) on a 320x480 stage, and feeds it events pushed onto
 * SDL's queue before pumpEvents. AppEars undoes changes made to the application object.
 * RunningHost uses a real clock and plays text scripts through ScriptDriver until the host's run
 * returns its exit code.
 */
#include "support/TempDir.h"
#include "platform/app/NativeApplication.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/Keyboard.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/host/ScriptDriver.h"
#include "platform/host/SdlHost.h"
#include "platform/host/UiScript.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::shared_ptr<Sprite> box(const std::string& name, double x, double y) {
    auto s = make<Sprite>();
    s->setName(name);
    s->graphics().beginFill(0xCC3300);
    s->graphics().drawRect(0, 0, 100, 100);
    s->graphics().endFill();
    s->setX(x);
    s->setY(y);
    return s;
}

// Returns (-1, -1) when the file cannot be read as a PNG.
std::pair<int, int> pngSize(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::pair<int, int> size{-1, -1};
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
        size = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
    cairo_surface_destroy(s);
    return size;
}

// Collects what the application object hears, and forgets it again.
class AppEars {
public:
    void listen(const std::string& type, EventDispatcher::Callback cb) {
        ids_.emplace_back(type, nativeApplication().addEventListener(type, std::move(cb)));
    }
    ~AppEars() {
        for (auto& [type, id] : ids_) nativeApplication().removeEventListener(type, id);
        nativeApplication().setActive(false);
        nativeApplication().setAutoExit(true);
    }

private:
    std::vector<std::pair<std::string, EventDispatcher::ListenerId>> ids_;
};

class HeadlessHost : public ::testing::Test {
protected:
    // The host is created in the body, after the boxes are on the stage. As the last member it is
    // also destroyed first.
    explicit HeadlessHost(EventLoop::ClockKind clock = EventLoop::ClockKind::Manual, double zoom = 0) : loop(clock) {
        stage->addChild(a);
        stage->addChild(b);
        host = std::make_unique<SdlHost>(loop, *stage, SdlHost::Options{true, zoom});
    }

    // The ASSERT only returns from push; the test goes on after a failed push.
    static void push(SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); }
    // which = SDL_TOUCH_MOUSEID marks the mouse events SDL makes up from a touch.
    static SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.which = which;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = x;
        ev.button.y = y;
        return ev;
    }
    static SDL_Event windowEvent(Uint8 what) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = what;
        return ev;
    }

    EventLoop loop;
    std::shared_ptr<Stage> stage = make<Stage>(320, 480);
    std::shared_ptr<Sprite> a = box("a", 0, 0);
    std::shared_ptr<Sprite> b = box("b", 200, 0);
    AppEars ears;
    std::unique_ptr<SdlHost> host;
};

// Finger coordinates are fractions of the window: 250/320 × 320 = 250, inside b. The second finger
// at 0.1 × 320 = 32 lies inside a, but it is not the primary touch, so a gets no click from it.
// The clicks are a from the real mouse and b from finger 7.
TEST_F(HeadlessHost, MouseAndFingerEventsBecomeTapsButTouchCopiesOfTheMouseDoNot) {
    std::vector<std::string> clicks;
    for (auto* s : {a.get(), b.get()})
        s->addEventListener(MouseEvent::CLICK, [&clicks, s](Event&) { clicks.push_back(s->name()); });

    push(mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50));
    push(mouseButton(SDL_MOUSEBUTTONUP, 50, 50));
    // SDL's mouse copy of a touch would tap twice.
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_TOUCH_MOUSEID));
    push(mouseButton(SDL_MOUSEBUTTONUP, 50, 50, SDL_TOUCH_MOUSEID));
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 7;
    finger.tfinger.x = 250.0f / 320;
    finger.tfinger.y = 50.0f / 480;
    push(finger);
    SDL_Event second = finger;  // a second finger is no primary touch point
    second.tfinger.fingerId = 8;
    second.tfinger.x = 0.1f;
    push(second);
    finger.type = SDL_FINGERUP;
    push(finger);
    host->pumpEvents();
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "b"}));
}

// SDLK_MENU and SDLK_APPLICATION both become MENU. Shift changes only the char code, from 'a' to
// 'A'.
TEST_F(HeadlessHost, SdlKeysArriveWithTheRuntimesKeyCodes) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        std::uint32_t keyCode, charCode;
    };
    const Case cases[] = {
        {SDLK_AC_BACK, 0, Keyboard::BACK, 0},
        {SDLK_AC_SEARCH, 0, Keyboard::SEARCH, 0},
        {SDLK_AC_HOME, 0, Keyboard::HOME, 0},
        {SDLK_MENU, 0, Keyboard::MENU, 0},
        {SDLK_APPLICATION, 0, Keyboard::MENU, 0},
        {SDLK_a, 0, 'A', 'a'},
        {SDLK_a, KMOD_LSHIFT, 'A', 'A'},
        {SDLK_RETURN, 0, Keyboard::ENTER, Keyboard::ENTER},
        {SDLK_BACKSPACE, 0, Keyboard::BACKSPACE, Keyboard::BACKSPACE},
    };
    // Every device key is prevented here, so that Back and Home do not send the application away.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> onApp, onStage;
    // Preventing the default on the app does not stop the stage from hearing the same key with the
    // same codes.
    ears.listen(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        auto& k = dynamic_cast<KeyboardEvent&>(e);
        onApp.emplace_back(k.keyCode, k.charCode);
        e.preventDefault();
    });
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        auto& k = dynamic_cast<KeyboardEvent&>(e);
        onStage.emplace_back(k.keyCode, k.charCode);
    });
    for (const auto& c : cases) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = c.sym;
        ev.key.keysym.mod = c.mod;
        push(ev);
    }
    host->pumpEvents();
    ASSERT_EQ(onApp.size(), std::size(cases));
    EXPECT_EQ(onApp, onStage);
    for (std::size_t i = 0; i < onApp.size(); ++i) {
        EXPECT_EQ(onApp[i].first, cases[i].keyCode) << i;
        EXPECT_EQ(onApp[i].second, cases[i].charCode) << i;
    }
}

// Closing the window asks for an exit through EXITING. When that is prevented the loop keeps
// running. With autoExit off, a close sends no EXITING at all.
TEST_F(HeadlessHost, WindowCloseExitsThroughExitingUnlessPreventedOrAutoExitIsOff) {
    int exiting = 0;
    bool refuse = true;
    ears.listen(Event::EXITING, [&](Event& e) {
        ++exiting;
        if (refuse) e.preventDefault();
    });
    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
    host->pumpEvents();
    EXPECT_EQ(exiting, 1);
    EXPECT_FALSE(loop.stopped());

    nativeApplication().setAutoExit(false);
    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
    host->pumpEvents();
    EXPECT_EQ(exiting, 1);
    EXPECT_FALSE(loop.stopped());

    nativeApplication().setAutoExit(true);
    refuse = false;
    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
    host->pumpEvents();
    EXPECT_EQ(exiting, 2);
    EXPECT_TRUE(loop.stopped());
}

// Gaining and losing window focus activate and deactivate the app. An unprevented Back deactivates
// it, and a tap activates it again, giving five events in all.
TEST_F(HeadlessHost, FocusChangesActivateAndDeactivateAndUnpreventedBackSendsTheAppAway) {
    std::vector<std::string> heard;
    for (const auto& type : {Event::ACTIVATE, Event::DEACTIVATE})
        ears.listen(type, [&](Event& e) { heard.push_back(e.type()); });
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    host->pumpEvents();
    host->keyDown(Keyboard::BACK, 0);
    host->pointerDown(10, 10);  // tapping the headless application brings it back
    host->pointerUp(10, 10);
    EXPECT_EQ(heard, (std::vector<std::string>{"activate", "deactivate", "activate", "deactivate", "activate"}));
}

TEST_F(HeadlessHost, ResizeFollowsTheWindowAndScreenshotsHaveTheStagesSize) {
    std::vector<std::pair<int, int>> resizes;
    stage->addEventListener(Event::RESIZE, [&](Event&) {
        resizes.emplace_back(stage->stageWidth(), stage->stageHeight());
    });
    // Resizing the host sends RESIZE with the new stage size, and screenshots take that size.
    host->resize(480, 320);
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{480, 320}}));

    TempDir dir;
    auto path = (dir / "host-resized.png").string();
    host->screenshot(path);
    EXPECT_EQ(pngSize(path), std::make_pair(480, 320));
    // A screenshot that cannot be written throws runtime_error.
    EXPECT_THROW(host->screenshot("/nonexistent/dir/x.png"), std::runtime_error);
}

// A still stage is painted once over 1000 ms. A move or a resize each adds one paint.
TEST_F(HeadlessHost, AStillStageIsPaintedOnceAndAgainOnlyAfterAChange) {
    loop.advance(1000);
    EXPECT_EQ(host->paintCount(), 1u);
    a->setX(5);
    loop.advance(1000);
    EXPECT_EQ(host->paintCount(), 2u);
    host->resize(400, 400);
    loop.advance(100);
    EXPECT_EQ(host->paintCount(), 3u);
}

// The window shows the stage as it is now, frame after frame, also where it is letterboxed
// (the frame may be painted straight into the window's pixels).
TEST_F(HeadlessHost, TheWindowShowsEachFrameAndBlackBarsBesideALetterboxedStage) {
    stage->setColor(0x3366AA);
    // Returns the first SDL window found among ids 1–63.
    auto theWindow = [] {
        SDL_Window* window = nullptr;
        for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
        return window;
    };
    // Packs a window pixel as 0xRRGGBB. It returns 0xFFFFFFFF when there is no usable 32-bit
    // surface or the point is out of range, a value outside what packing can produce.
    auto windowPixel = [&](int x, int y) -> std::uint32_t {
        SDL_Window* window = theWindow();
        SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!s || x >= s->w || y >= s->h || s->format->BytesPerPixel != 4) return 0xFFFFFFFF;
        Uint8 r, g, b;
        // pitch is in bytes, so dividing by 4 gives 32-bit pixels per row.
        SDL_GetRGB(static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x], s->format, &r, &g, &b);
        return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    };
    // Counts the sampled points, every 5th pixel of the 320x480 stage, where the window at offset
    // (ox, oy) differs from the host's own pixel.
    auto mismatches = [&](int ox, int oy) {
        int off = 0;
        for (int y = 0; y < 480; y += 5)
            for (int x = 0; x < 320; x += 5) off += windowPixel(ox + x, oy + y) != host->pixelAt(x, y);
        return off;
    };
    loop.advance(100);
    EXPECT_EQ(mismatches(0, 0), 0);
    for (double x : {37.0, 150.5, 3.0}) {
        a->setX(x);
        b->setY(x);
        loop.advance(100);
        EXPECT_EQ(mismatches(0, 0), 0) << "boxes moved to " << x;
    }
    // A 400x480 window shows the 320x480 stage at zoom 1 with 40-pixel bars on each side, hence
    // offset 40 and black at x 10 and x 370.
    SDL_SetWindowSize(theWindow(), 400, 480);
    host->pumpEvents();
    loop.advance(100);
    a->setX(60);
    loop.advance(100);
    EXPECT_EQ(mismatches(40, 0), 0);
    for (int y = 0; y < 480; y += 40) {
        EXPECT_EQ(windowPixel(10, y), 0u) << y;
        EXPECT_EQ(windowPixel(370, y), 0u) << y;
    }
}

class ZoomedHost : public HeadlessHost {
protected:
    // Zoom 0.5 shows the 320x480 stage in a 160x240 window area.
    ZoomedHost() : HeadlessHost(EventLoop::ClockKind::Manual, 0.5) {}
};

TEST_F(ZoomedHost, TheWindowShowsTheStageAtTheZoomAndTouchesLandOnStagePixels) {
    std::vector<std::string> clicks;
    for (auto* s : {a.get(), b.get()})
        s->addEventListener(MouseEvent::CLICK, [&clicks, s](Event&) { clicks.push_back(s->name()); });
    EXPECT_EQ(host->zoom(), 0.5);
    // Window (125, 25) is stage (250, 50): box b, not box a under the same window pixel.
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 125, 25));
    push(mouseButton(SDL_MOUSEBUTTONUP, 125, 25));
    host->pumpEvents();
    EXPECT_EQ(clicks, std::vector<std::string>{"b"});

    // The stage is painted at the zoomed size, not shrunk from a full-size picture.
    loop.advance(100);
    EXPECT_EQ(host->paintCount(), 1u);
    TempDir dir;
    host->screenshot((dir / "stage.png").string());
    EXPECT_EQ(pngSize((dir / "stage.png").string()), std::make_pair(320, 480)) << "a screenshot is the stage";
}

TEST_F(ZoomedHost, AResizedWindowChangesTheZoomAndLetterboxesWhileTurningSwapsTheStage) {
    std::vector<std::pair<int, int>> resizes;
    stage->addEventListener(Event::RESIZE, [&](Event&) { resizes.emplace_back(stage->stageWidth(), stage->stageHeight()); });
    std::vector<std::string> clicks;
    b->addEventListener(MouseEvent::CLICK, [&clicks](Event&) { clicks.push_back("b"); });

    // A window of 400x480 shows the 320x480 stage at zoom 1, 40 px in from each side.
    SDL_Event grown = windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    grown.window.data1 = 400;
    grown.window.data2 = 480;
    push(grown);
    host->pumpEvents();
    EXPECT_EQ(host->zoom(), 1);
    EXPECT_TRUE(resizes.empty()) << "the stage keeps its size";
    // Window x 290 minus the 40-pixel bar is stage x 250, inside b.
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 40 + 250, 50));
    push(mouseButton(SDL_MOUSEBUTTONUP, 40 + 250, 50));
    host->pumpEvents();
    EXPECT_EQ(clicks, std::vector<std::string>{"b"});

    // Each turn swaps the stage's width and height and sends RESIZE.
    host->turn();
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{480, 320}}));
    host->turn();
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{480, 320}, {320, 480}}));
}

// A hidden or minimized window gets no paints, but frames and timers keep running. A timer every
// 100 ms gives 10 ticks in 1000 ms, and at least 50 frames are expected. Because each frame moves
// a, every frame would otherwise need a paint.
TEST_F(HeadlessHost, AHiddenOrMinimizedWindowIsNotPaintedWhileFramesAndTimersGoOn) {
    int frames = 0, timers = 0;
    stage->addEventListener(Event::ENTER_FRAME, [&](Event&) {
        ++frames;
        a->setX(a->x() + 1);
    });
    // tick captures itself by reference so it can schedule its own next run.
    std::function<void()> tick = [&] {
        ++timers;
        loop.setTimeout(tick, 100);
    };
    loop.setTimeout(tick, 100);
    loop.advance(200);
    const auto painted = host->paintCount();
    EXPECT_GT(painted, 0u);

    // Every pairing of a way to leave with a way to come back, six in all, must stop painting and
    // then start it again.
    for (Uint8 away : {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}) {
        for (Uint8 back : {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_EXPOSED}) {
            push(windowEvent(away));
            host->pumpEvents();
            const auto before = host->paintCount();
            const int framesBefore = frames, timersBefore = timers;
            loop.advance(1000);
            EXPECT_EQ(host->paintCount(), before) << int(away);
            EXPECT_GE(frames - framesBefore, 50) << int(away);
            EXPECT_EQ(timers - timersBefore, 10) << int(away);

            push(windowEvent(back));
            host->pumpEvents();
            loop.advance(100);
            EXPECT_GT(host->paintCount(), before) << int(away) << " then " << int(back);
        }
    }
}

class RunningHost : public HeadlessHost {
protected:
    RunningHost() : HeadlessHost(EventLoop::ClockKind::Real) {}

    // Parses the script as "t.txt", starts the driver and runs the host until it exits, returning
    // the exit code.
    int play(const std::string& source) {
        ScriptDriver driver(*host, UiScript::parse(source, "t.txt"));
        driver.start();
        return host->run();
    }
};

TEST_F(RunningHost, ASignalEndsTheApplicationThroughExitingEvenIfRefused) {
    int exiting = 0;
    ears.listen(Event::EXITING, [&](Event& e) {
        ++exiting;
        e.preventDefault();
    });
    // The signal is raised before run. run still returns 0, and EXITING is sent once even though a
    // listener prevents it.
    std::raise(SIGTERM);
    EXPECT_EQ(host->run(), 0);
    EXPECT_EQ(exiting, 1);
}

TEST_F(RunningHost, AScriptDrivesTheInputAndEndsWithExiting) {
    std::vector<std::string> heard;
    for (auto* s : {a.get(), b.get()})
        for (const auto& type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK})
            s->addEventListener(type, [&heard, s](Event& e) { heard.push_back(e.type() + "@" + s->name()); });
    std::vector<std::uint32_t> keys;
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        keys.push_back(dynamic_cast<KeyboardEvent&>(e).keyCode);
    });
    int exiting = 0;
    ears.listen(Event::EXITING, [&](Event&) { ++exiting; });
    double holdStart = 0, holdEnd = 0;
    a->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event&) { holdStart = loop.now(); });
    a->addEventListener(MouseEvent::MOUSE_UP, [&](Event&) { holdEnd = loop.now(); });

    TempDir dir;
    auto shot = (dir / "host-script.png").string();
    // tap clicks b. swipe presses on a and releases on b, so no click. key menu reaches the stage
    // unprevented. type hi gives key codes 'H' and 'I'. hold presses and releases a at least 40 ms
    // apart. resize and screenshot leave a 200x100 PNG. The end of the script exits through
    // EXITING.
    int code = play("tap 250 50\n"
                    "swipe 50 50 250 50 60\n"
                    "key menu\n"
                    "type hi\n"
                    "hold 50 50 40\n"
                    "resize 200 100\n"
                    "screenshot " + shot + "\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(exiting, 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"mouseDown@b", "mouseUp@b", "click@b", "mouseDown@a", "mouseUp@b",
                                               "mouseDown@a", "mouseUp@a", "click@a"}));
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{Keyboard::MENU, 'H', 'I'}));
    EXPECT_GE(holdEnd - holdStart, 40);
    EXPECT_EQ(pngSize(shot), std::make_pair(200, 100));
}

TEST_F(RunningHost, AFailingStepStopsWithStatusTwoNamingTheLine) {
    int exiting = 0;
    ears.listen(Event::EXITING, [&](Event&) { ++exiting; });
    ::testing::internal::CaptureStderr();
    int code = play("wait 1\nscreenshot /nonexistent/dir/x.png\nquit\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, ScriptDriver::FAILURE_EXIT_CODE);
    EXPECT_EQ(err.rfind("tavolex: t.txt:2: ", 0), 0u) << err;
    EXPECT_EQ(exiting, 0);
}

TEST_F(RunningHost, AnAwaitGoesOnOnceTheStageShowsTheColour) {
    double movedAt = 0, wentOnAt = 0;
    // At 150 ms a moves to x 100–200, so stage point (150, 50) turns to the box colour cc3300. The
    // await ends then, and the key comes after that.
    loop.setTimeout([&] {
        movedAt = loop.now();
        a->setX(100);
    }, 150);
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event&) { wentOnAt = loop.now(); });
    EXPECT_EQ(play("await 150 50 cc3300 5000\nkey menu\n"), 0);
    EXPECT_GT(movedAt, 0);
    EXPECT_GE(wentOnAt, movedAt);
}

TEST_F(RunningHost, AnAwaitThatTimesOutStopsWithStatusTwoNamingWhatTheStageShows) {
    ::testing::internal::CaptureStderr();
    // (250, 50) lies in b, which is always cc3300, so the 100 ms await runs out. The message names
    // the colour the stage still shows.
    int code = play("wait 1\nawait 250 50 00ff00 100\nkey menu\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, ScriptDriver::FAILURE_EXIT_CODE);
    EXPECT_EQ(err, "tavolex: t.txt:2: the stage still shows cc3300 there\n");
}

class OffStageStep : public RunningHost, public ::testing::WithParamInterface<const char*> {};

TEST_P(OffStageStep, IsAScriptErrorAsNoFingerCanTouchThere) {
    int pressed = 0;
    stage->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event&) { ++pressed; });
    ::testing::internal::CaptureStderr();
    int code = play(std::string("tap 319 479\nresize 480 320\n") + GetParam() + "\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, ScriptDriver::FAILURE_EXIT_CODE);
    EXPECT_EQ(err.rfind("tavolex: t.txt:3: ", 0), 0u) << err;
    EXPECT_NE(err.find("outside the 480x320 stage"), std::string::npos) << err;
    EXPECT_EQ(pressed, 1) << "only the first tap reached the stage";
}

INSTANTIATE_TEST_SUITE_P(EveryTouchStep, OffStageStep,
                         ::testing::Values("tap 480 10", "press 10 320", "move -1 10", "release 10 -0.5",
                                           "hold 500 10 20", "swipe 10 10 10 400 30",
                                           "await 10 400 000000 20"));

TEST_F(RunningHost, QuitEndsTheScriptEarly) {
    std::vector<std::uint32_t> keys;
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        keys.push_back(dynamic_cast<KeyboardEvent&>(e).keyCode);
    });
    // quit ends the script with code 0 before "key b". "key a" arrives with key code 'A'.
    EXPECT_EQ(play("key a\nquit\nkey b\n"), 0);
    EXPECT_EQ(keys, std::vector<std::uint32_t>{'A'});
}

}  // namespace
