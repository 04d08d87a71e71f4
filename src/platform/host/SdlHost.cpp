#include "platform/host/SdlHost.h"

#include "platform/app/NativeApplication.h"
#include "platform/app/SystemIdleMode.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/events/Keyboard.h"
#include "platform/host/DisplayUnavailable.h"
#include "platform/host/WindowLimits.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace platform {

namespace {
// The Cairo format whose pixels an SDL surface's have, if any.
std::optional<cairo_format_t> cairoFormatOf(const SDL_Surface* s) {
    if (!s || SDL_MUSTLOCK(s) || s->pitch % 4 != 0) return std::nullopt;
    if (s->format->format == SDL_PIXELFORMAT_RGB888) return CAIRO_FORMAT_RGB24;
    if (s->format->format == SDL_PIXELFORMAT_ARGB8888) return CAIRO_FORMAT_ARGB32;
    return std::nullopt;
}

std::uint32_t keyCodeFor(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return std::uint32_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return std::uint32_t(sym);
    switch (sym) {
        case SDLK_AC_BACK: return Keyboard::BACK;
        case SDLK_AC_SEARCH: return Keyboard::SEARCH;
        case SDLK_AC_HOME: return Keyboard::HOME;
        case SDLK_MENU:
        case SDLK_APPLICATION:  // what a desktop keyboard's menu key reports
            return Keyboard::MENU;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Keyboard::ENTER;
        case SDLK_BACKSPACE: return Keyboard::BACKSPACE;
        case SDLK_TAB: return Keyboard::TAB;
        case SDLK_ESCAPE: return Keyboard::ESCAPE;
        case SDLK_SPACE: return Keyboard::SPACE;
        case SDLK_LEFT: return Keyboard::LEFT;
        case SDLK_UP: return Keyboard::UP;
        case SDLK_RIGHT: return Keyboard::RIGHT;
        case SDLK_DOWN: return Keyboard::DOWN;
        case SDLK_DELETE: return Keyboard::DELETE;
        case SDLK_HOME: return Keyboard::HOME_KEY;
        case SDLK_END: return Keyboard::END;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return Keyboard::SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return Keyboard::CONTROL;
        default: return 0;
    }
}

// Whether the environment names a display server at all; probing without one only
// makes the display libraries print their own complaints.
bool displayConfigured() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        if (const char* v = std::getenv(var); v && *v) return true;
    return false;
}

bool isInvisibleDriver(const char* driver) {
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

int scaled(int stagePixels, double zoom) {
    return std::clamp(int(std::lround(stagePixels * zoom)), 1, WindowLimits::MAX_SIDE);
}

std::uint32_t charCodeFor(SDL_Keycode sym, Uint16 mod) {
    if (sym >= SDLK_a && sym <= SDLK_z) {
        bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
        return std::uint32_t(upper ? 'A' + (sym - SDLK_a) : sym);
    }
    if (sym == SDLK_KP_ENTER) return Keyboard::ENTER;
    if (sym == SDLK_DELETE) return 127;
    if (sym >= 8 && sym < 128) return std::uint32_t(sym);  // SDL's keycodes are ASCII here
    return 0;
}
}  // namespace

SdlHost::SdlHost(EventLoop& loop, Stage& stage, Options options)
    : loop_(loop), stage_(stage), options_(std::move(options)), router_(stage), signals_(loop.io()) {
    // Signals are ours: they end the application through its exiting path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Finger events are handled as such; their mouse copies would double every touch.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (options_.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // A window nobody sees needs no GPU renderer (and its threads) behind its surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }

    if (!options_.headless && !displayConfigured()) throw DisplayUnavailable();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        // SDL falls back to drivers that show nothing; a window there is no window at all.
        if (!options_.headless && isInvisibleDriver(SDL_GetCurrentVideoDriver())) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw DisplayUnavailable();
        }
        zoom_ = options_.zoom > 0 ? options_.zoom : options_.headless ? 1.0 : fittingZoom();
        // X11 takes the changed rectangles of the frame straight from shared memory; SDL's
        // default there re-uploads and redraws the whole window through OpenGL every frame,
        // which on a software GL costs more than painting the frame.
        if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   scaled(stage.stageWidth(), zoom_), scaled(stage.stageHeight(), zoom_),
                                   SDL_WINDOW_RESIZABLE);
        if (!window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Headless without the offscreen driver still runs, only without a window to show.
    if (!window_ && !options_.headless) throw DisplayUnavailable();

    auto& app = nativeApplication();
    app.setExitHandler([this](int code) {
        exitCode_ = code;
        loop_.stop();
    });
    app.setIdleModeHandler([](const std::string& mode) {
        if (mode == SystemIdleMode::KEEP_AWAKE)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    });
    // SDL keeps the screen awake on its own; the application's mode decides.
    if (window_ && app.systemIdleMode() == SystemIdleMode::NORMAL) SDL_EnableScreenSaver();

    router_.setDeviceKeyAction([this](std::uint32_t code) {
        if (code == Keyboard::BACK || code == Keyboard::HOME) sendToBackground();
    });
    stage_.setSoftKeyboardRequest([this](InteractiveObject*) {
        if (window_) SDL_StartTextInput();
        return true;
    });
    stage_.setFrameCallback([this] {
        pumpEvents();
        paint();
    });

    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.add(SIGHUP);
    waitForSignal();
}

SdlHost::~SdlHost() {
    signals_.cancel();
    stage_.setFrameCallback(nullptr);
    stage_.setSoftKeyboardRequest(nullptr);
    auto& app = nativeApplication();
    app.setExitHandler(nullptr);
    app.setIdleModeHandler(nullptr);
    dropFrame();
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void SdlHost::waitForSignal() {
    signals_.async_wait([this](const std::error_code& ec, int) {
        if (ec) return;
        // A signal ends the process: the application hears EXITING but cannot keep it alive.
        loop_.post([] { nativeApplication().requestExit(0, false); });
        waitForSignal();
    });
}

int SdlHost::run() {
    exitCode_.reset();
    // Without a window manager nothing hands out focus: the headless window has it from the start.
    if (options_.headless) loop_.post([] { nativeApplication().setActive(true); });
    while (!exitCode_ && !loop_.stopped()) {
        pumpEvents();
        loop_.runOnce(1000);
    }
    return exitCode_.value_or(0);
}

void SdlHost::pumpEvents() {
    if (!window_) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        try {
            handle(ev);
        } catch (...) {
            loop_.reportError(std::current_exception());
        }
    }
}

void SdlHost::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT: closeRequested(); break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closeRequested(); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: windowResized(ev.window.data1, ev.window.data2); break;
                case SDL_WINDOWEVENT_EXPOSED:
                    shown_ = true;
                    paint();
                    present(nullptr);
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED: shown_ = true; break;
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED: shown_ = false; break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: nativeApplication().setActive(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: nativeApplication().setActive(false); break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            if (ev.type == SDL_MOUSEBUTTONDOWN)
                pointerDown(stageX(ev.button.x), stageY(ev.button.y));
            else
                pointerUp(stageX(ev.button.x), stageY(ev.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.which != SDL_TOUCH_MOUSEID) pointerMove(stageX(ev.motion.x), stageY(ev.motion.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Only the first finger down is the primary touch point; the others are ignored.
            std::int64_t id = ev.tfinger.fingerId;
            if (ev.type == SDL_FINGERDOWN && !fingerDown_) {
                fingerDown_ = true;
                primaryFinger_ = id;
            } else if (!fingerDown_ || id != primaryFinger_) {
                break;
            }
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            double x = stageX(ev.tfinger.x * w), y = stageY(ev.tfinger.y * h);
            if (ev.type == SDL_FINGERDOWN) {
                pointerDown(x, y);
            } else if (ev.type == SDL_FINGERMOTION) {
                pointerMove(x, y);
            } else {
                fingerDown_ = false;
                pointerUp(x, y);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (ev.key.keysym.sym == SDLK_F2) {  // the desktop's way to turn the phone
                turn();
                break;
            }
            keyDown(keyCodeFor(ev.key.keysym.sym), charCodeFor(ev.key.keysym.sym, ev.key.keysym.mod));
            break;
        case SDL_KEYUP:
            if (ev.key.keysym.sym != SDLK_F2)
                keyUp(keyCodeFor(ev.key.keysym.sym), charCodeFor(ev.key.keysym.sym, ev.key.keysym.mod));
            break;
        case SDL_TEXTINPUT: text(ev.text.text); break;
        default: break;
    }
}

void SdlHost::pointerDown(double x, double y) {
    // A tap on a headless application sent to the background brings it back.
    if (options_.headless) nativeApplication().setActive(true);
    router_.pointerDown(x, y);
}

void SdlHost::pointerMove(double x, double y) { router_.pointerMove(x, y); }

void SdlHost::pointerUp(double x, double y) { router_.pointerUp(x, y); }

bool SdlHost::keyDown(std::uint32_t keyCode, std::uint32_t charCode) { return router_.keyDown(keyCode, charCode); }

void SdlHost::keyUp(std::uint32_t keyCode, std::uint32_t charCode) { router_.keyUp(keyCode, charCode); }

void SdlHost::text(const std::string& utf8) { router_.text(utf8); }

void SdlHost::resize(int width, int height) {
    stage_.setStageSize(width, height);
    fitWindow();
}

void SdlHost::turn() {
    stage_.setStageSize(stage_.stageHeight(), stage_.stageWidth());
    // A turned window that would not fit the screen gets a smaller zoom.
    if (window_ && !options_.headless) zoom_ = std::min(zoom_, fittingZoom());
    fitWindow();
}

double SdlHost::fittingZoom() const {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return 1;
    // Room is left for the window's frame; the zoom is a round figure, at most 1.
    double fit = std::min({1.0, 0.9 * usable.w / stage_.stageWidth(), 0.9 * usable.h / stage_.stageHeight()});
    return std::max(0.05, std::floor(fit * 20) / 20);
}

void SdlHost::fitWindow() {
    offsetX_ = offsetY_ = 0;
    if (!window_) return;
    SDL_SetWindowSize(window_, scaled(stage_.stageWidth(), zoom_), scaled(stage_.stageHeight(), zoom_));
    pumpEvents();
}

void SdlHost::windowResized(int width, int height) {
    const int w = stage_.stageWidth(), h = stage_.stageHeight();
    if (width != scaled(w, zoom_) || height != scaled(h, zoom_))
        zoom_ = std::max(1e-3, std::min(double(width) / w, double(height) / h));
    offsetX_ = std::max(0, (width - scaled(w, zoom_)) / 2);
    offsetY_ = std::max(0, (height - scaled(h, zoom_)) / 2);
    // A frame painted in the window's pixels went with its old surface (whose memory a new one
    // may even reuse): it is made and painted again.
    if (frameWindow_) {
        dropFrame();
        paint();
        return;
    }
    present(nullptr);
}

void SdlHost::screenshot(const std::string& path) { renderer_.writePng(stage_, path); }

void SdlHost::closeRequested() {
    auto& app = nativeApplication();
    if (app.autoExit()) {
        app.requestExit(0);
    } else if (window_) {
        // The application goes on without its window, as it asked to.
        SDL_HideWindow(window_);
    }
}

void SdlHost::sendToBackground() {
    if (options_.headless)
        nativeApplication().setActive(false);
    else
        SDL_MinimizeWindow(window_);
}

void SdlHost::paint() {
    // Nobody can see the window: frames and timers go on, the painting waits for it to return.
    if (!shown_) return;
    int w = scaled(stage_.stageWidth(), zoom_), h = scaled(stage_.stageHeight(), zoom_);
    renderer_.setScale(zoom_);
    SDL_Surface* window = window_ ? SDL_GetWindowSurface(window_) : nullptr;
    bool fresh = !frameFits(window, w, h);
    if (!fresh && !renderer_.needsPaint(stage_)) return;
    if (fresh) makeFrame(window, w, h);
    if (!image_) return;
    renderer_.paintStage(image_, stage_);
    ++paints_;
    present(fresh ? nullptr : &renderer_.damaged());
}

bool SdlHost::frameFits(SDL_Surface* window, int w, int h) const {
    if (!image_ || cairo_image_surface_get_width(image_) != w || cairo_image_surface_get_height(image_) != h)
        return false;
    const bool direct = cairoFormatOf(window) && window->w >= offsetX_ + w && window->h >= offsetY_ + h;
    if (!direct) return !frameWindow_;
    return frameWindow_ == window && framePixels_ == window->pixels && frameX_ == offsetX_ && frameY_ == offsetY_;
}

void SdlHost::makeFrame(SDL_Surface* window, int w, int h) {
    dropFrame();
    const auto format = cairoFormatOf(window);
    if (format && window->w >= offsetX_ + w && window->h >= offsetY_ + h) {
        // The bars beside a letterboxed stage; the stage itself is painted whole next.
        SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
        auto* at = static_cast<unsigned char*>(window->pixels) + std::ptrdiff_t(offsetY_) * window->pitch +
                   std::ptrdiff_t(offsetX_) * 4;
        image_ = cairo_image_surface_create_for_data(at, *format, w, h, window->pitch);
        if (cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS) {
            frameWindow_ = window;
            framePixels_ = window->pixels;
            frameX_ = offsetX_;
            frameY_ = offsetY_;
            return;
        }
        dropFrame();
    }
    image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

void SdlHost::dropFrame() {
    if (image_) cairo_surface_destroy(image_);
    image_ = nullptr;
    frameWindow_ = nullptr;
    framePixels_ = nullptr;
}

void SdlHost::present(const std::vector<cairo_rectangle_int_t>* rects) {
    if (!window_ || !image_) return;
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return;
    if (frameWindow_) {
        // The frame lies in the window's pixels: they only need showing. A new window surface
        // holds none of it: the next paint makes it again.
        if (target != frameWindow_ || target->pixels != framePixels_) {
            dropFrame();
            return;
        }
        cairo_surface_flush(image_);
        if (!rects) {
            SDL_UpdateWindowSurface(window_);
        } else if (!rects->empty()) {
            std::vector<SDL_Rect> changed;
            for (const auto& r : *rects) changed.push_back({r.x + frameX_, r.y + frameY_, r.width, r.height});
            SDL_UpdateWindowSurfaceRects(window_, changed.data(), int(changed.size()));
        }
        presentedTo_ = target;
        return;
    }
    // A new window surface holds nothing of the frames before.
    if (target != presentedTo_) rects = nullptr;
    presentedTo_ = target;
    if (rects && rects->empty()) return;
    cairo_surface_flush(image_);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(image_), cairo_image_surface_get_width(image_),
        cairo_image_surface_get_height(image_), 32, cairo_image_surface_get_stride(image_), SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (!rects) {
        // The bars beside a letterboxed stage.
        if (target->w != source->w || target->h != source->h)
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_Rect at{offsetX_, offsetY_, source->w, source->h};
        SDL_BlitSurface(source, nullptr, target, &at);
        SDL_UpdateWindowSurface(window_);
    } else {
        // Only what changed goes to the window; the rest of its surface still shows the last frame.
        std::vector<SDL_Rect> changed;
        for (const auto& r : *rects) {
            SDL_Rect area{r.x, r.y, r.width, r.height}, to{r.x + offsetX_, r.y + offsetY_, r.width, r.height};
            SDL_BlitSurface(source, &area, target, &to);
            changed.push_back(to);
        }
        SDL_UpdateWindowSurfaceRects(window_, changed.data(), int(changed.size()));
    }
    SDL_FreeSurface(source);
}

}  // namespace platform
