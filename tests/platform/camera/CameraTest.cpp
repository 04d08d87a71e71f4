// The camera screen and its sources on a headless stage: what --camera names, a shot through
// the screen, the cancel, a camera that cannot be used, and folders of bad pictures.
#include "platform/camera/CameraScreen.h"
#include "platform/camera/CameraUI.h"
#include "platform/camera/sources/CameraSources.h"
#include "platform/camera/sources/CameraUnavailable.h"
#include "platform/camera/sources/PatternCamera.h"
#include "platform/camera/sources/PictureFolderCamera.h"
#include "platform/camera/sources/V4l2Camera.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/events/Keyboard.h"
#include "platform/host/InputRouter.h"
#include "platform/media/JpegCodec.h"
#include "platform/media/MediaEvent.h"
#include "platform/media/MediaType.h"
#include "support/PictureBytes.h"
#include "support/TempDir.h"

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace platform;
using testing::HasSubstr;

namespace {

// Writes the bytes unchanged; binary mode keeps line-end conversion from altering them.
void writeBytes(const std::filesystem::path& file, const ByteArray& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.length()));
}

// ORs the colour with 0xFF000000 to fill the top byte, then encodes the single-colour picture at
// quality 90.
ByteArray jpegOf(int w, int h, std::uint32_t colour) {
    BitmapData b(w, h, false, 0xFF000000 | colour);
    return JpegCodec::encode(b, 90);
}

// Encodes a blank 16 by 16 ARGB surface as PNG through cairo's stream writer, whose callback
// appends each chunk to the byte array passed as the closure.
ByteArray smallPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    ByteArray out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<ByteArray*>(closure)->writeRaw(data, length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    // The surface can be destroyed here because the encoded bytes now live in the returned array.
    cairo_surface_destroy(s);
    return out;
}

// "none" gives no source, and "pattern" defaults to 2048x1536 or takes a WxH size. A folder or a
// picture file is described by its own path, and a device path such as /dev/null gives a V4L2
// source.
TEST(CameraSourcesTest, TheOptionNamesTheSource) {
    TempDir dir;
    writeBytes(dir / "one.jpg", jpegOf(8, 8, 0xFF0000));
    EXPECT_EQ(CameraSources::fromOption("none"), nullptr);
    EXPECT_EQ(CameraSources::fromOption("pattern")->describe(), "pattern 2048x1536");
    EXPECT_EQ(CameraSources::fromOption("pattern:640x480")->describe(), "pattern 640x480");
    EXPECT_EQ(CameraSources::fromOption(dir.path().string())->describe(), dir.path().string());
    EXPECT_EQ(CameraSources::fromOption((dir / "one.jpg").string())->describe(), (dir / "one.jpg").string());
    // "auto" on a machine without a capture device: no camera at all.
    EXPECT_EQ(CameraSources::fromOption("auto", dir.path()), nullptr);
    EXPECT_NE(dynamic_cast<V4l2Camera*>(CameraSources::fromOption("/dev/null").get()), nullptr);
    // Malformed pattern sizes, a path that does not exist and an empty option each throw
    // invalid_argument, unlike "none", which quietly gives no camera.
    for (const char* bad : {"pattern:", "pattern:0x5", "pattern:100000x2", "pattern:64", "pattern:64x48x", "/no/such/thing", ""})
        EXPECT_THROW(CameraSources::fromOption(bad), std::invalid_argument) << bad;
}

TEST(CameraSourcesTest, FindsNoCaptureDeviceAmongFilesThatAreNone) {
    TempDir dir;
    // A regular file named like a device is not taken as a capture device.
    std::ofstream(dir / "video0") << "not a device";
    EXPECT_EQ(V4l2Camera::firstCaptureDevice(dir.path()), std::nullopt);
    // A character device that is no camera is refused with its reason when it is opened.
    V4l2Camera notACamera("/dev/null");
    try {
        notACamera.open();
        FAIL() << "opened /dev/null as a camera";
    } catch (const CameraUnavailable& e) {
        EXPECT_THAT(e.what(), HasSubstr("/dev/null"));
    }
}

TEST(CameraSourcesTest, PatternHasFourQuartersAndAnUnsymmetricMark) {
    // The sample points sit in the middle of each quarter of the 200 by 100 picture: 50 or 150
    // across, 25 or 75 down. The mask drops the top byte so only the colour is compared.
    PatternCamera camera(200, 100);
    auto p = camera.shoot();
    ASSERT_EQ(p->width(), 200);
    EXPECT_EQ(p->getPixel32(50, 25) & 0xFFFFFF, PatternCamera::TOP_LEFT);
    EXPECT_EQ(p->getPixel32(150, 25) & 0xFFFFFF, PatternCamera::TOP_RIGHT);
    EXPECT_EQ(p->getPixel32(50, 75) & 0xFFFFFF, PatternCamera::BOTTOM_LEFT);
    EXPECT_EQ(p->getPixel32(150, 75) & 0xFFFFFF, PatternCamera::BOTTOM_RIGHT);
    EXPECT_EQ(p->getPixel32(13, 7) & 0xFFFFFF, 0xFFFFFFu);  // the mark's stem, top left
    // The viewfinder is a copy reduced by a whole factor, no smaller than it is shown in the box.
    auto v = camera.viewfinder(50, 20);
    ASSERT_TRUE(v);
    // A 200x100 picture fitted into a 50x20 box is shown at 40x20, a scale of 0.2. Reducing by the
    // whole factor 5 gives exactly that size, while factor 6 would be smaller.
    EXPECT_EQ(v->width(), 40);
    EXPECT_EQ(v->height(), 20);
    EXPECT_EQ(camera.viewfinder(50, 20), nullptr);  // a still picture comes once
}

TEST(CameraSourcesTest, AFolderSkipsEveryPictureItCannotReadWithItsReason) {
    TempDir dir;
    writeBytes(dir / "a.jpg", jpegOf(64, 48, 0x00FF00));
    ByteArray broken = jpegOf(64, 48, 0x0000FF);
    // Cutting the JPEG to a third of its length makes it unreadable.
    broken.setLength(broken.length() / 3);
    writeBytes(dir / "b.jpg", broken);
    // A valid 16x16 JPEG with its size set to 30000x30000, so it is refused as too large.
    writeBytes(dir / "c.jpg", withJpegSize(jpegOf(16, 16, 0), 30000, 30000));
    writeBytes(dir / "d.png", ByteArray());
    writeBytes(dir / "e.png", withPngSize(smallPng(), 200000, 200000));
    std::ofstream(dir / "notes.txt") << "not a picture, not listed";
    PictureFolderCamera camera(dir.path());
    camera.open();
    // Five pictures are listed, the text file being left out.
    ASSERT_EQ(camera.files().size(), 5u);

    // Shots go through the files in order, a.jpg first.
    EXPECT_EQ(camera.shoot()->width(), 64);
    // Each following shot throws with the file's name and the reason, rather than moving silently
    // on to the next picture.
    const char* skipped[][2] = {{"b.jpg", "not a readable JPEG"}, {"c.jpg", "too large"}, {"d.png", "empty"}, {"e.png", "too large"}};
    for (const auto& [name, why] : skipped) {
        try {
            camera.shoot();
            ADD_FAILURE() << name << " gave a picture";
        } catch (const CameraUnavailable& e) {
            EXPECT_THAT(e.what(), HasSubstr(name));
            EXPECT_THAT(e.what(), HasSubstr(why));
        }
    }
    // Wrapping round to the first picture.
    EXPECT_EQ(camera.shoot()->height(), 48);
}

TEST(CameraSourcesTest, AnEmptyFolderIsNoCamera) {
    TempDir dir;
    PictureFolderCamera camera(dir.path());
    // Opening a folder with no pictures throws instead of giving a camera with nothing to shoot.
    EXPECT_THROW(camera.open(), CameraUnavailable);
}

// Sets up a 640x960 stage with an input router. launch installs a source, starts the camera UI and
// records each COMPLETE or CANCEL along with the picture taken.
class CameraScreenTest : public testing::Test {
public:
    void SetUp() override {
        stage = make<Stage>(640, 960);
        input = std::make_unique<InputRouter>(*stage);
    }
    void TearDown() override {
        // Releases the UI and clears the installed source, so the next test does not see this
        // test's source.
        ui.reset();
        CameraUI::install(nullptr, nullptr);
    }
    void launch(std::shared_ptr<CameraSource> source) {
        CameraUI::install(stage.get(), std::move(source));
        ui = std::make_shared<CameraUI>();
        ui->addEventListener(MediaEvent::COMPLETE, [this](Event& e) {
            events.push_back(e.type());
            picture = static_cast<MediaEvent&>(e).data()->picture();
        });
        ui->addEventListener(MediaEvent::CANCEL, [this](Event& e) { events.push_back(e.type()); });
        ui->launch(MediaType::IMAGE);
    }
    CameraScreen* screen() const {
        // The camera screen, while shown, is the stage's topmost child; the result is null when
        // the stage is empty or another object is on top.
        auto top = stage->numChildren() ? stage->getChildAt(stage->numChildren() - 1) : nullptr;
        return dynamic_cast<CameraScreen*>(top.get());
    }
    // A full key press, down then up, with the code passed as both arguments.
    void key(std::uint32_t code) {
        input->keyDown(code, code);
        input->keyUp(code, code);
    }
    void tapOn(const DisplayObject& d) {
        // Taps the centre of the object's bounds in stage coordinates.
        Rectangle b = d.getBounds(stage.get());
        input->pointerDown(b.x + b.width / 2, b.y + b.height / 2);
        input->pointerUp(b.x + b.width / 2, b.y + b.height / 2);
    }

    // Manual loop: events raised by the UI wait until the test advances the clock.
    EventLoop loop{EventLoop::ClockKind::Manual};
    std::shared_ptr<Stage> stage;
    std::unique_ptr<InputRouter> input;
    std::shared_ptr<CameraUI> ui;
    std::vector<std::string> events;
    BitmapDataPtr picture;
};

TEST_F(CameraScreenTest, EnterTakesTheFullSizeFrameNotTheViewfinder) {
    // 1280x720 fitted to a width of 640 is a scale of 0.5, so the viewfinder is 640x360, with bars
    // above and below it on the 960-high stage.
    launch(std::make_shared<PatternCamera>(1280, 720));
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(CameraUI::isSupported());
    // Letterboxed: the whole width, centred between the bars.
    const Rectangle v = screen()->viewfinder().getBounds(stage.get());
    EXPECT_NEAR(v.width, 640, 1);
    EXPECT_NEAR(v.height, 360, 1);
    const Rectangle shutter = screen()->shutter().getBounds(stage.get());
    EXPECT_NEAR(shutter.x + shutter.width / 2, 320, 1);
    // The shutter sits below the viewfinder, centred at x 320 and within the stage; the cancel
    // button ends above the viewfinder.
    EXPECT_GT(shutter.y, v.bottom());
    EXPECT_LE(shutter.bottom(), 960);
    EXPECT_LT(screen()->cancelButton().getBounds(stage.get()).bottom(), v.y + 1);

    // Enter shoots and closes the screen at once, but COMPLETE waits for the loop.
    key(Keyboard::ENTER);
    EXPECT_EQ(screen(), nullptr);
    EXPECT_TRUE(events.empty()) << "reported inside the key press";
    loop.advance(1);
    ASSERT_EQ(events, std::vector<std::string>{MediaEvent::COMPLETE});
    // The picture is the full 1280x720 frame, not the scaled viewfinder.
    EXPECT_EQ(picture->width(), 1280);
    EXPECT_EQ(picture->height(), 720);
}

TEST_F(CameraScreenTest, TheShutterAndSpaceShootEscapeAndAbbrechenCancel) {
    const struct {
        const char* what;
        std::function<void(CameraScreenTest&)> act;
        std::string result;
    } cases[] = {
        {"shutter", [](CameraScreenTest& t) { t.tapOn(t.screen()->shutter()); }, MediaEvent::COMPLETE},
        {"space", [](CameraScreenTest& t) { t.key(Keyboard::SPACE); }, MediaEvent::COMPLETE},
        {"escape", [](CameraScreenTest& t) { t.key(Keyboard::ESCAPE); }, MediaEvent::CANCEL},
        {"Abbrechen", [](CameraScreenTest& t) { t.tapOn(t.screen()->cancelButton()); }, MediaEvent::CANCEL},
    };
    // Each case launches anew. After the action the screen is gone, the stage is empty, and
    // exactly one event of the expected kind has arrived.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        launch(std::make_shared<PatternCamera>(64, 48));
        ASSERT_NE(screen(), nullptr);
        c.act(*this);
        loop.advance(1);
        EXPECT_EQ(events, std::vector<std::string>{c.result});
        EXPECT_EQ(screen(), nullptr);
        EXPECT_EQ(stage->numChildren(), 0);
    }
}

TEST_F(CameraScreenTest, ACameraThatCannotBeUsedSaysWhyThenClosesAsACancel) {
    // Standard error is captured to check that the reason is logged once, as a single line naming
    // the device.
    testing::internal::CaptureStderr();
    launch(std::make_shared<V4l2Camera>("/dev/null"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(screen()->notice().visible());
    EXPECT_THAT(screen()->notice().text(), HasSubstr("/dev/null"));
    EXPECT_THAT(err, HasSubstr("/dev/null"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    key(Keyboard::ENTER);  // nothing to take
    // The notice stays for NOTICE_MS; then the screen closes and reports CANCEL.
    loop.advance(CameraScreen::NOTICE_MS);
    EXPECT_EQ(events, std::vector<std::string>{MediaEvent::CANCEL});
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(CameraScreenTest, AnUnreadablePictureSkipsTheShotAndTheScreenStays) {
    TempDir dir;
    // a.jpg holds bytes that cannot be read as a picture, and b.jpg is a valid 32x24 JPEG.
    writeBytes(dir / "a.jpg", ByteArray(std::string_view("\xFF\xD8\xFF garbage")));
    writeBytes(dir / "b.jpg", jpegOf(32, 24, 0x00FF00));
    launch(std::make_shared<PictureFolderCamera>(dir.path()));
    testing::internal::CaptureStderr();
    // The first Enter hits a.jpg: the shot is skipped with one log line and no event, and the
    // screen stays open.
    key(Keyboard::ENTER);
    const std::string err = testing::internal::GetCapturedStderr();
    loop.advance(1);
    EXPECT_TRUE(events.empty());
    ASSERT_NE(screen(), nullptr);
    EXPECT_THAT(err, HasSubstr("a.jpg skipped"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // The second Enter takes b.jpg and completes.
    key(Keyboard::ENTER);
    loop.advance(1);
    ASSERT_EQ(events, std::vector<std::string>{MediaEvent::COMPLETE});
    EXPECT_EQ(picture->width(), 32);
}

TEST_F(CameraScreenTest, WithoutACameraLaunchShowsNothing) {
    // With no source, isSupported is false and launch adds nothing to the stage.
    launch(nullptr);
    EXPECT_FALSE(CameraUI::isSupported());
    EXPECT_EQ(stage->numChildren(), 0);
}

}  // namespace
