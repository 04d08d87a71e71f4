#pragma once

#include "platform/host/InputRouter.h"
#include "platform/render/Renderer.h"

#include <asio/signal_set.hpp>
#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Window;
union SDL_Event;

namespace platform {

class EventLoop;
class Stage;

// Runs a stage in an SDL window, or headless on SDL's offscreen driver through the same
// code. It paints the stage when something changed, turns window, mouse, finger and key
// events into stage input, and ends the process through the application object.
class SdlHost {
public:
    struct Options {
        bool headless = false;
        std::string title = "tavolex";
    };

    // The window takes the stage's size. Throws DisplayUnavailable when no window can open.
    SdlHost(EventLoop& loop, Stage& stage, Options options);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Runs the loop until the application exits; returns the exit code.
    int run();

    // What a person does, from SDL's events or from a UI script.
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    bool keyDown(std::uint32_t keyCode, std::uint32_t charCode);
    void keyUp(std::uint32_t keyCode, std::uint32_t charCode);
    void text(const std::string& utf8);
    // Asks for a new window size; the stage follows when the window has it.
    void resize(int width, int height);
    // Writes the stage as it is now; throws std::runtime_error when the file cannot be written.
    void screenshot(const std::string& path);

    // Takes every waiting SDL event.
    void pumpEvents();
    // Paints the stage if anything on it changed, and shows the result.
    void paint();

    // How many times the stage was painted (a still stage is painted once).
    std::uint64_t paintCount() const { return paints_; }

private:
    void handle(const SDL_Event& ev);
    void closeRequested();
    void sendToBackground();
    // Shows the frame: whole, or (rects not null) only the rectangles that changed since the last.
    void present(const std::vector<cairo_rectangle_int_t>* rects);
    void waitForSignal();

    EventLoop& loop_;
    Stage& stage_;
    Options options_;
    InputRouter router_;
    Renderer renderer_;
    SDL_Window* window_ = nullptr;
    cairo_surface_t* image_ = nullptr;
    std::int64_t primaryFinger_ = -1;
    bool fingerDown_ = false;
    std::uint64_t paints_ = 0;
    bool shown_ = true;  // a hidden or minimized window is not painted
    SDL_Surface* presentedTo_ = nullptr;
    std::optional<int> exitCode_;
    asio::signal_set signals_;
};

}  // namespace platform
