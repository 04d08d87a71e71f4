#pragma once

#include "app/Main.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"

#include <cairo.h>

#include <memory>

// The whole shell on a stage of its own, painted into an image as the host paints a frame.
struct BenchShell {
    BenchShell(int width, int height)
        : stage(platform::make<platform::Stage>(width, height)),
          target(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {}
    ~BenchShell() {
        if (main) stage->removeChild(main);
        main.reset();
        Main::classTeardown();
        cairo_surface_destroy(target);
    }

    // Class set-up, construction and the 500 ms step that runs init.
    void start(platform::EventLoop& loop) {
        Main::classSetup();
        main = platform::make<Main>(*stage);
        stage->addChild(main);
        loop.advance(500);
    }
    void paint() { renderer.paintStage(target, *stage); }

    std::shared_ptr<platform::Stage> stage;
    std::shared_ptr<Main> main;
    platform::Renderer renderer;
    cairo_surface_t* target;
};
