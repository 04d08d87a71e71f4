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
        // Window pixels per stage pixel; 0 fits the whole stage on the screen (1 headless).
        double zoom = 0;
        std::string title = "tavolex";
    };

    // The window shows the stage at the zoom. Throws DisplayUnavailable when no window can open.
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
    // Gives the stage a new size (with its RESIZE); the window follows at the same zoom.
    void resize(int width, int height);
    // Turns the phone, as a device turn does: the stage's width and height swap. F2 in the window.
    void turn();
    // Window pixels per stage pixel; resizing the window changes it and letterboxes the stage.
    double zoom() const { return zoom_; }
    // Writes the stage as it is now; throws std::runtime_error when the file cannot be written.
    void screenshot(const std::string& path);
    // The colour (0xRRGGBB) a screenshot would show at stage pixel (x, y).
    std::uint32_t pixelAt(int x, int y) { return renderer_.pixelAt(stage_, x, y); }

    // Takes every waiting SDL event.
    void pumpEvents();
    // Paints the stage if anything on it changed, and shows the result.
    void paint();

    Stage& stage() { return stage_; }

    // How many times the stage was painted (a still stage is painted once).
    std::uint64_t paintCount() const { return paints_; }

private:
    void handle(const SDL_Event& ev);
    void closeRequested();
    void sendToBackground();
    // Shows the frame: whole, or (rects not null) only the rectangles that changed since the last.
    void present(const std::vector<cairo_rectangle_int_t>* rects);
    // Makes image_ the frame for a w x h stage: the window's own pixels where the window surface
    // is laid out as Cairo's 32-bit images, so that nothing is copied to show it; else an image
    // of our own.
    void makeFrame(SDL_Surface* window, int w, int h);
    // Whether image_ is the frame makeFrame would make now.
    bool frameFits(SDL_Surface* window, int w, int h) const;
    // Lets go of the frame (the next paint is whole).
    void dropFrame();
    void waitForSignal();
    // The zoom at which the stage fits the screen's usable area, at most 1.
    double fittingZoom() const;
    // Sizes the window for the stage at the zoom.
    void fitWindow();
    // The window's size changed: the largest zoom that shows the whole stage, centred.
    void windowResized(int width, int height);
    // Window pixels to stage pixels.
    double stageX(double windowX) const { return (windowX - offsetX_) / zoom_; }
    double stageY(double windowY) const { return (windowY - offsetY_) / zoom_; }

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
    double zoom_ = 1;
    int offsetX_ = 0, offsetY_ = 0;  // where the stage's corner sits in the window
    bool shown_ = true;  // a hidden or minimized window is not painted
    SDL_Surface* presentedTo_ = nullptr;
    // The window surface and pixels image_ lies on when the frame is painted straight into the
    // window (null otherwise), and where.
    SDL_Surface* frameWindow_ = nullptr;
    void* framePixels_ = nullptr;
    int frameX_ = 0, frameY_ = 0;
    std::optional<int> exitCode_;
    asio::signal_set signals_;
};

}  // namespace platform
