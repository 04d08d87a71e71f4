// The photo page and its preview on a headless stage with a synthetic camera: the framing's
// geometry, the preview's layout, and a save that fails.
#include "ShellFixture.h"

#include "assets/Dislike.h"
#include "assets/Like.h"
#include "assets/RotateImageLeft.h"
#include "assets/RotateImageRight.h"
#include "cam/BrasqCam.h"
#include "cam/BrasqCamSelection.h"
#include "cam/SafeFileName.h"
#include "data/events/TavolexEvent.h"
#include "platform/camera/CameraScreen.h"
#include "platform/camera/CameraUI.h"
#include "platform/camera/sources/PatternCamera.h"
#include "platform/display/StageOrientation.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/events/P2PEvent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <vector>

namespace {

using platform::PatternCamera;

class BrasqCamTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        storeUserName("Anna");
    }
    void TearDown() override {
        cam.reset();
        platform::CameraUI::install(nullptr, nullptr);
        ShellFixture::TearDown();
    }

    // The shell on a stage of its own, the page, and a pattern camera of the given size.
    void open(int photoW, int photoH, int stageW = 640, int stageH = 960) {
        startAndInit(stageW, stageH);
        platform::CameraUI::install(stage.get(), std::make_shared<PatternCamera>(photoW, photoH));
        cam = platform::make<BrasqCam>(*stage);
        cam->addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, [this](platform::Event& e) {
            sent.push_back(static_cast<P2PEvent&>(e).message());
            order.push_back(e.type());
        });
        cam->addEventListener(TavolexEvent::WAITING_OFF, [this](platform::Event& e) { order.push_back(e.type()); });
    }

    platform::CameraScreen* screen() const {
        auto top = stage->numChildren() ? stage->getChildAt(stage->numChildren() - 1) : nullptr;
        return dynamic_cast<platform::CameraScreen*>(top.get());
    }

    // Camera icon, shutter, and the decoded picture composed.
    void takePhoto() {
        cam->start();
        ASSERT_NE(screen(), nullptr) << "no camera screen";
        screen()->shoot();
        loop.advance(0);
        loop.advance(0);
        ASSERT_NE(cam->image(), nullptr);
    }

    void turn(const std::string& type) {
        TavolexEvent e(type);
        cam->selection()->dispatchEvent(e);
    }

    // The colour at a point of the photo given in its own fractions (0..1), in the framed picture.
    std::uint32_t photoColour(double fx, double fy) const {
        const auto& bmd = cam->image();
        return bmd->getPixel32(int(fx * bmd->width()), int(fy * bmd->height())) & 0xFFFFFF;
    }

    std::shared_ptr<BrasqCam> cam;
    std::vector<P2PMessagePtr> sent;
    std::vector<std::string> order;
};

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
    return true;
}

struct Framing {
    int photoW, photoH;
    std::vector<std::string> turns;
    int width, height;
    std::string tag;
};

TEST_F(BrasqCamTest, FramedPictureKeepsItsLimitsUnderEveryTurn) {
    const std::string L = TavolexEvent::ROTATE_SELECTION_LEFT, R = TavolexEvent::ROTATE_SELECTION_RIGHT;
    const Framing cases[] = {
        {2048, 1536, {}, 1024, 791, BrasqCam::LANDSCAPE},
        {2048, 1536, {L}, 593, 768, BrasqCam::PORTRAIT},
        {2048, 1536, {L, R}, 1024, 791, BrasqCam::LANDSCAPE},
        {2048, 1536, {L, L, L, L}, 1024, 791, BrasqCam::LANDSCAPE},
        {2048, 1536, {R}, 593, 768, BrasqCam::PORTRAIT},
        // The limited side is exactly the limit, not one pixel short.
        {2592, 1944, {L}, 593, 768, BrasqCam::PORTRAIT},
        // Square is portrait; its caption reaches below the frame, the height is the limit.
        {1000, 1000, {}, -1, 768, BrasqCam::PORTRAIT},
        // Never enlarged: a tenth of the longer side as frame, scale 1 (the caption below it).
        {400, 300, {}, 440, -1, BrasqCam::LANDSCAPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.photoW) + "x" + std::to_string(c.photoH) + " turned " +
                     std::to_string(c.turns.size()) + " times");
        open(c.photoW, c.photoH);
        takePhoto();
        for (const auto& t : c.turns) turn(t);
        if (c.width >= 0) {
            EXPECT_EQ(cam->image()->width(), c.width);
        }
        if (c.height >= 0) {
            EXPECT_EQ(cam->image()->height(), c.height);
        }
        EXPECT_EQ(cam->orientation(), c.tag);
        TearDown();
        SetUp();
    }
}

TEST_F(BrasqCamTest, QuartersStandWhereTheFramingAndTheTurnPutThem) {
    open(2048, 1536);
    takePhoto();
    // The photo covers the frame but a twentieth of its side on every edge (b / 2 of W + b).
    auto at = [](double f, double side, double b) { return (b / 2 + f * side) / (side + b); };
    const double W = 2048, H = 1536, b = 204.8;
    EXPECT_TRUE(near(photoColour(at(0.3, W, b), at(0.3, H, b)), PatternCamera::TOP_LEFT));
    EXPECT_TRUE(near(photoColour(at(0.75, W, b), at(0.25, H, b)), PatternCamera::TOP_RIGHT));
    EXPECT_TRUE(near(photoColour(at(0.25, W, b), at(0.6, H, b)), PatternCamera::BOTTOM_LEFT));
    EXPECT_TRUE(near(photoColour(at(0.75, W, b), at(0.75, H, b)), PatternCamera::BOTTOM_RIGHT));
    // The frame is white.
    EXPECT_EQ(photoColour(0.01, 0.01), 0xFFFFFFu);

    // "rotateImageLeft" turns by +90 degrees, clockwise on screen: top left goes to top right.
    turn(TavolexEvent::ROTATE_SELECTION_LEFT);
    EXPECT_EQ(cam->imageRotation(), 90);
    const double TW = 1536, TH = 2048, tb = 204.8;
    EXPECT_TRUE(near(photoColour(at(0.75, TW, tb), at(0.3, TH, tb)), PatternCamera::TOP_LEFT));
    EXPECT_TRUE(near(photoColour(at(0.75, TW, tb), at(0.75, TH, tb)), PatternCamera::TOP_RIGHT));
    EXPECT_TRUE(near(photoColour(at(0.25, TW, tb), at(0.3, TH, tb)), PatternCamera::BOTTOM_LEFT));
}

TEST_F(BrasqCamTest, ASecondPhotoGetsANewPreviewAndKeepsTheLastTurn) {
    open(2048, 1536);
    takePhoto();
    auto first = cam->selection();
    turn(TavolexEvent::ROTATE_SELECTION_LEFT);
    // Reject, then the camera again: the loader's old content now lives in the first frame.
    stage->removeChild(first);
    takePhoto();
    EXPECT_NE(cam->selection(), first);
    EXPECT_EQ(cam->selection()->parent(), stage.get());
    EXPECT_EQ(cam->image()->width(), 593);
}

TEST_F(BrasqCamTest, AShotStillLoadingWhenTheCameraOpensAgainIsNotShownOverIt) {
    open(640, 480);
    cam->start();
    ASSERT_NE(screen(), nullptr);
    screen()->shoot();
    // The camera icon tapped again before the shot has been loaded.
    loop.post([this] { cam->start(); });
    loop.advance(0);
    ASSERT_NE(screen(), nullptr) << "the new camera screen is covered";
    EXPECT_EQ(cam->selection(), nullptr);

    screen()->shoot();
    loop.advance(0);
    loop.advance(0);
    ASSERT_NE(cam->selection(), nullptr);
    EXPECT_EQ(cam->selection()->parent(), stage.get());
}

TEST_F(BrasqCamTest, AcceptWritesTheFileAndSendsBeforeTheWaitEnds) {
    open(2048, 1536);
    takePhoto();
    loop.advance(4500);  // accept has popped in
    tap(*cam->selection()->like());
    EXPECT_TRUE(sent.empty());
    loop.advance(500);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{P2PEvent::REQUEST_PEER_TRANSMISSION, TavolexEvent::WAITING_OFF}));
    auto file = std::dynamic_pointer_cast<P2PFile>(sent[0]);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->message(), "Foto vonAnna");
    EXPECT_EQ(file->receip(), P2PMessage::RECEIVE_ALL);
    EXPECT_TRUE(std::regex_match(file->fileName().value(), std::regex("Anna_[0-9]{13}\\.jpg")));
    const auto path = dir.path() / *file->fileName();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), file->bytes()->length());
    EXPECT_EQ(cam->selection()->parent(), nullptr);
}

TEST_F(BrasqCamTest, AFailedSaveSendsNothingEndsTheWaitAndRemovesThePreview) {
    open(2048, 1536);
    takePhoto();
    // The storage folder cannot be made: a file stands where its parent should be (this
    // fails for any user, unlike a folder without write permission).
    dir.write("blocker", "");
    platform::File::setApplicationStorageDirectory(dir / "blocker" / "data");
    tap(*cam->selection()->like());
    testing::internal::CaptureStderr();
    loop.advance(500);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(order, (std::vector<std::string>{TavolexEvent::WAITING_OFF}));
    EXPECT_EQ(cam->selection()->parent(), nullptr);
    EXPECT_NE(err.find("the photo could not be saved"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(SafeFileNameTest, ANameBecomesOneFileNameInsideTheFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"Anna", "Anna"},
        {"AC/DC", "AC_DC"},
        {"../../x", "___.._x"},
        {"a\\b\nc", "a_b_c"},
        {".hidden", "_hidden"},
        {"", "_"},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName::from(name), safe) << name;
    // Cut on a whole character.
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += "\xC3\xA4";  // two bytes each
    const std::string cut = SafeFileName::from(longName);
    EXPECT_LE(cut.size(), SafeFileName::MAX_BYTES);
    EXPECT_EQ(cut.size() % 2, 0u);
}

// The preview alone on a stage of the given size and orientation, with a picture of the given size.
class PreviewLayoutTest : public ShellFixture {
protected:
    std::shared_ptr<BrasqCamSelection> show(int stageW, int stageH, int pictureW, int pictureH,
                                            const std::string& orientation = platform::StageOrientation::DEFAULT) {
        startAndInit(stageW, stageH);
        stage->setOrientation(orientation);
        auto preview = platform::make<BrasqCamSelection>();
        stage->addChild(preview);
        preview->setBitmap(std::make_shared<platform::BitmapData>(pictureW, pictureH, false));
        loop.advance(5000);  // past the pop-in
        return preview;
    }
    static platform::Point at(const platform::DisplayObject& d) { return {d.x(), d.y()}; }
};

std::vector<const platform::DisplayObject*> buttons(const BrasqCamSelection& p) {
    return {p.like().get(), p.dislike().get(), p.toLeft().get(), p.toRight().get()};
}

TEST_F(PreviewLayoutTest, PhoneStageTakesThePositionsAsTheyAre) {
    auto p = show(640, 960, 1024, 768);
    EXPECT_EQ(at(*p->like()), (platform::Point{256, 864}));
    EXPECT_EQ(at(*p->dislike()), (platform::Point{384, 864}));
    EXPECT_EQ(at(*p->toLeft()), (platform::Point{50, 864}));
    EXPECT_EQ(at(*p->toRight()), (platform::Point{590, 864}));
    EXPECT_DOUBLE_EQ(p->picture()->width(), 610);
    EXPECT_DOUBLE_EQ(p->picture()->x(), 15);
}

TEST_F(PreviewLayoutTest, SmallUprightStageSizesThePictureAndKeepsTheButtonsApart) {
    auto p = show(320, 480, 1024, 768);
    EXPECT_DOUBLE_EQ(p->picture()->width(), 290);
    EXPECT_DOUBLE_EQ(p->picture()->height(), 217.5);
    EXPECT_DOUBLE_EQ(p->picture()->x(), 15);
    EXPECT_DOUBLE_EQ(p->picture()->y(), 91.25);
    // Four buttons do not fit one row of 320: accept and reject move apart, the turns go to the top.
    EXPECT_EQ(p->like()->y(), 432);
    EXPECT_EQ(p->dislike()->y(), 432);
    EXPECT_LT(p->like()->x(), 160);
    EXPECT_GT(p->dislike()->x(), 160);
    EXPECT_EQ(at(*p->toLeft()).x, 50);
    EXPECT_EQ(at(*p->toRight()).x, 270);
    EXPECT_LT(p->toLeft()->y(), 50);
    EXPECT_EQ(p->toRight()->y(), p->toLeft()->y());
    const auto back = p->getBounds(stage.get());
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 480);
}

TEST_F(PreviewLayoutTest, PortraitPictureIsSizedByHeight) {
    auto p = show(320, 480, 593, 768);
    EXPECT_DOUBLE_EQ(p->picture()->height(), 380);
    EXPECT_NEAR(p->picture()->width(), 293.4, 0.1);
    EXPECT_NEAR(p->picture()->x(), 13.3, 0.1);
    EXPECT_DOUBLE_EQ(p->picture()->y(), 10);
}

TEST_F(PreviewLayoutTest, TurnedStageUsesTheSideLayout) {
    auto p = show(480, 320, 1024, 768, platform::StageOrientation::ROTATED_LEFT);
    EXPECT_DOUBLE_EQ(p->picture()->width(), 450);
    EXPECT_DOUBLE_EQ(p->picture()->height(), 337.5);
    EXPECT_DOUBLE_EQ(p->picture()->y(), -48.75);
    EXPECT_EQ(at(*p->like()), (platform::Point{72, 160}));
    EXPECT_EQ(at(*p->dislike()), (platform::Point{408, 160}));
}

TEST_F(PreviewLayoutTest, NoButtonLeavesTheStageOrCoversAnother) {
    const std::pair<int, int> sizes[] = {{640, 960}, {320, 480}, {480, 320}, {960, 640}, {768, 1024}, {1024, 768}};
    for (auto [w, h] : sizes) {
        for (const auto& o : {platform::StageOrientation::DEFAULT, platform::StageOrientation::ROTATED_LEFT}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + o);
            auto p = show(w, h, 1024, 768, o);
            auto all = buttons(*p);
            for (std::size_t i = 0; i < all.size(); ++i) {
                auto bi = all[i]->getBounds(stage.get());
                EXPECT_GE(bi.x, 0);
                EXPECT_GE(bi.y, 0);
                EXPECT_LE(bi.right(), w);
                EXPECT_LE(bi.bottom(), h);
                for (std::size_t j = i + 1; j < all.size(); ++j)
                    EXPECT_TRUE(bi.intersection(all[j]->getBounds(stage.get())).isEmpty()) << i << " and " << j;
            }
            stop();
        }
    }
}

TEST_F(PreviewLayoutTest, AResizeLaysThePreviewOutAgain) {
    auto p = show(640, 960, 1024, 768);
    stage->setStageSize(960, 640);
    loop.advance(0);
    const auto back = p->getBounds(stage.get());
    EXPECT_GE(back.width, 960);
    EXPECT_EQ(p->like()->y(), std::min(0.9 * 640, 640 - 40.0));
}

}  // namespace
