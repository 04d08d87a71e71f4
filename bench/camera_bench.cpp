// The photo road's costs: from the accept step to the queued message for a 2048 x 1536 photo,
// step by step (framing, smooth down-scale, reading the pixels, encoding at quality 100, the
// save as a whole), and the camera screen's viewfinder fed 1280 x 720 RGB frames as a V4L2
// camera gives them, converted and painted on a 640 x 960 stage. At 30 frames per second the
// viewfinder takes 30 x (time per frame) of one core.
#include "harness/BenchEnvironment.h"
#include "app/Main.h"
#include "cam/BrasqCam.h"
#include "cam/BrasqCamSelection.h"
#include "encoder/CLibInit.h"
#include "platform/camera/CameraScreen.h"
#include "platform/camera/CameraUI.h"
#include "platform/camera/sources/CameraSource.h"
#include "platform/camera/sources/FrameScaler.h"
#include "platform/camera/sources/PatternCamera.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"
#include "utils/p2p/events/P2PEvent.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 640, kHeight = 960;

// The shell on the phone's stage with a pattern camera, and a photo page with a framed photo.
struct PhotoRoad {
    EventLoop loop{EventLoop::ClockKind::Manual};
    BenchEnvironment env{"camera-bench"};
    std::shared_ptr<Stage> stage;
    std::shared_ptr<Main> main;
    std::shared_ptr<BrasqCam> cam;
    std::size_t queued = 0;

    PhotoRoad() {
        stage = make<Stage>(kWidth, kHeight);
        Main::classSetup();
        main = make<Main>(*stage);
        stage->addChild(main);
        loop.advance(500);
        CameraUI::install(stage.get(), std::make_shared<PatternCamera>(2048, 1536));
        cam = make<BrasqCam>(*stage);
        cam->addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, [this](Event&) { ++queued; });
        takePhoto();
    }
    // The camera screen's shot, decoded by the loader and framed into a new preview.
    void takePhoto() {
        if (auto old = cam->selection(); old && old->parent()) stage->removeChild(old);
        cam->start();
        auto top = stage->getChildAt(stage->numChildren() - 1);
        dynamic_cast<CameraScreen&>(*top).shoot();
        loop.advance(0);
        loop.advance(0);
    }
    ~PhotoRoad() {
        cam.reset();
        CameraUI::install(nullptr, nullptr);
        stage->removeChild(main);
        main.reset();
        Main::classTeardown();
    }
    // The accept step's save: pixels, encoding, the file and the queued message.
    void save() {
        Event e(BrasqCam::SAVE, true, false);
        cam->selection()->dispatchEvent(e);
        for (const auto& f : std::filesystem::directory_iterator(env.dir.path()))
            if (f.path().extension() == ".jpg") std::filesystem::remove(f.path());
    }
};

PhotoRoad& road() {
    static PhotoRoad r;
    return r;
}

// From the shutter to the framed photo in its preview: the shot, the loader, the framing with
// its smooth down-scale. The preview of the photo before is taken off the stage first.
void BM_ShotToFramedPhoto(benchmark::State& state) {
    auto& r = road();
    for (auto _ : state) r.takePhoto();
}
BENCHMARK(BM_ShotToFramedPhoto)->Unit(benchmark::kMillisecond);

// The smooth down-scale alone: the 2048 x 1536 photo into the 1024-wide picture (a new
// bitmap each time, so nothing of an earlier reduction is reused).
void BM_SmoothDownScale(benchmark::State& state) {
    auto photo = PatternCamera(2048, 1536).shoot();
    Matrix k;
    k.scale(1024 / 2252.8, 1024 / 2252.8);
    for (auto _ : state) {
        auto holder = make<Sprite>();
        holder->addChild(make<Bitmap>(photo));
        BitmapData out(1024, 791, false, 0xFFFFFFFF);
        out.draw(*holder, k, nullptr, true);
        benchmark::DoNotOptimize(out.surface());
    }
}
BENCHMARK(BM_SmoothDownScale)->Unit(benchmark::kMillisecond);

void BM_GetPixels(benchmark::State& state) {
    auto& r = road();
    for (auto _ : state) benchmark::DoNotOptimize(r.cam->image()->getPixels(r.cam->image()->rect()));
}
BENCHMARK(BM_GetPixels)->Unit(benchmark::kMillisecond);

void BM_EncodeQuality100(benchmark::State& state) {
    auto& r = road();
    ByteArray pixels = r.cam->image()->getPixels(r.cam->image()->rect());
    auto lib = CLibInit().init();
    for (auto _ : state) {
        pixels.setPosition(0);
        ByteArray out;
        lib.encode(pixels, out, r.cam->image()->width(), r.cam->image()->height(), 100);
        benchmark::DoNotOptimize(out.length());
    }
}
BENCHMARK(BM_EncodeQuality100)->Unit(benchmark::kMillisecond);

// The whole save as the page runs it, up to the message in the shell's hands.
void BM_SaveToQueuedMessage(benchmark::State& state) {
    auto& r = road();
    const std::size_t before = r.queued;
    for (auto _ : state) r.save();
    if (r.queued - before != std::size_t(state.iterations())) state.SkipWithError("a save sent no message");
}
BENCHMARK(BM_SaveToQueuedMessage)->Unit(benchmark::kMillisecond);

// A camera that has a new 1280 x 720 RGB frame every time it is asked, as V4L2 gives them.
class RgbFrames : public CameraSource {
public:
    RgbFrames() : rgb_(std::size_t(1280) * 720 * 3) {
        for (std::size_t i = 0; i < rgb_.size(); ++i) rgb_[i] = std::uint8_t(i * 7 + i / 3841);
    }
    std::string describe() const override { return "frames"; }
    void open() override {}
    void close() override {}
    BitmapDataPtr viewfinder(int maxWidth, int maxHeight) override {
        rgb_[frame_++ % rgb_.size()] ^= 0xFF;  // a new picture each time
        int factor = FrameScaler::factorFor(1280, 720, maxWidth, maxHeight);
        return FrameScaler::fromRgb24(rgb_.data(), 1280, 720, 1280 * 3, factor);
    }
    BitmapDataPtr shoot() override { return FrameScaler::fromRgb24(rgb_.data(), 1280, 720, 1280 * 3, 1); }

private:
    std::vector<std::uint8_t> rgb_;
    std::size_t frame_ = 0;
};

// One viewfinder frame: conversion of the camera frame and the paint of the stage it changed.
void BM_ViewfinderFrame1280x720(benchmark::State& state) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    auto stage = make<Stage>(kWidth, kHeight);
    auto screen = make<CameraScreen>(std::make_shared<RgbFrames>(), nullptr);
    screen->show(*stage);
    Renderer renderer;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    renderer.paintStage(target, *stage);
    for (auto _ : state) {
        screen->refresh();
        renderer.paintStage(target, *stage);
    }
    cairo_surface_destroy(target);
    // 30 x seconds per frame: the inverted rate of 1/30 per iteration.
    state.counters["core_share_at_30fps"] = benchmark::Counter(
        1.0 / 30, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViewfinderFrame1280x720)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
