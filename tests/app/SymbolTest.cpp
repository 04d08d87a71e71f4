/*
 * Checks the art of the library symbols: the bounds of each plain symbol, the centring of each
 * menu icon, the positions of named children in composite symbols and the opacity of the wait
 * bitmap. Each table entry pairs a name with a factory, so the instance is built only when the
 * loop reaches it. Factories come either from maker<T>, which builds the class with its behaviour,
 * or from art, which builds only the catalogued drawing into an empty MovieClip. Each test has a
 * manual-clock event loop as a fixture member.
 */
#include "assets/Background.h"
#include "assets/BrasqIconInactive.h"
#include "assets/BrasqIcon_Camera.h"
#include "assets/BrasqIcon_Music.h"
#include "assets/BrasqIcon_Request.h"
#include "assets/BrasqIcon_Sounds.h"
#include "assets/BrasqIcon_Twitter.h"
#include "assets/BrasqSteine.h"
#include "assets/CheckBoxBox.h"
#include "assets/CheckBoxChecked.h"
#include "assets/Cloud.h"
#include "assets/Dislike.h"
#include "assets/Like.h"
#include "assets/Main_WAIT.h"
#include "assets/MenuBackground.h"
#include "assets/MenuNext.h"
#include "assets/MenuPrev.h"
#include "assets/RotateImageLeft.h"
#include "assets/RotateImageRight.h"
#include "assets/ServerOff.h"
#include "assets/ServerOn.h"
#include "assets/SettingIcon.h"
#include "assets/SongRequestBackground.h"
#include "assets/SongRequestIcon.h"
#include "assets/SongVote.h"
#include "assets/SongVotingHeadline.h"
#include "assets/SymbolCatalogue.h"
#include "assets/SoundboardGFX.h"
#include "assets/SoundboardHeadline.h"
#include "assets/Sun.h"
#include "assets/TavolexStift.h"
#include "assets/TextInputBackground.h"
#include "assets/TwitterAccessory.h"
#include "assets/TwitterBubble.h"
#include "assets/TwitterHeadline.h"
#include "assets/TwitterScheissHaus.h"
#include "assets/TwitterSend.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// Expected bounds of one symbol in its own coordinates, with a factory that builds it.
struct Extent {
    const char* name;
    std::function<std::shared_ptr<DisplayObject>()> make;
    double left, right, top, bottom;
};

template <class T>
std::function<std::shared_ptr<DisplayObject>()> maker() {
    return [] { return platform::make<T>(); };
}

// A symbol's art alone, without the behaviour (label, press frame) of its class.
std::function<std::shared_ptr<DisplayObject>()> art(const char* symbol) {
    // The symbol pointer is captured by value, so it must outlive the returned factory. String
    // literals do.
    return [symbol] {
        auto clip = platform::make<MovieClip>();
        SymbolCatalogue::build(*clip, symbol);
        return clip;
    };
}

class SymbolTest : public ::testing::Test {
protected:
    EventLoop loop{EventLoop::ClockKind::Manual};
};

// Plain symbols measured without the overlays their bases add.
TEST_F(SymbolTest, EverySymbolHasItsExtent) {
    const Extent table[] = {
        {"BrasqIconInactive", maker<BrasqIconInactive>(), -118.8, 118.75, -98.5, 98.5},
        {"MenuBackground", maker<MenuBackground>(), 0, 672.5, 0, 418.55},
        {"MenuPrev", maker<MenuPrev>(), -1, 111.85, 0, 82.95},
        {"MenuNext", maker<MenuNext>(), -1, 111.3, 0, 82.95},
        {"ServerOn", maker<ServerOn>(), 0, 133.25, 0, 109.6},
        {"ServerOff", maker<ServerOff>(), 16.6, 132.3, 0, 106.5},
        {"SettingIcon", maker<SettingIcon>(), -49.6, 49.3, -49.35, 49.55},
        {"CheckBoxBox", maker<CheckBoxBox>(), 0, 83.9, 0, 82.95},
        {"CheckBoxChecked", maker<CheckBoxChecked>(), 12.75, 95.05, -4.25, 61.8},
        {"TextInputBackground", maker<TextInputBackground>(), 0, 566.7, 0, 82.45},
        {"Cloud", maker<Cloud>(), -2.25, 167.05, -2.25, 110.95},
        {"BrasqSteine", maker<BrasqSteine>(), 0, 324.55, 0, 46.65},
        {"TavolexStift", maker<TavolexStift>(), 0.05, 395.65, -0.05, 360.8},
        {"TwitterScheissHaus", maker<TwitterScheissHaus>(), -0.1, 286.6, 0, 401.75},
        {"TwitterAccessory", maker<TwitterAccessory>(), 0, 155.75, -0.05, 164},
        {"TwitterHeadline", maker<TwitterHeadline>(), 4.15, 184.95, -8.9, 69},
        {"SongVote", maker<SongVote>(), 0, 714.95, 21.3, 232.55},
        {"SongVotingHeadline", maker<SongVotingHeadline>(), 4.8, 256.85, -19.7, 54.7},
        {"SoundboardGFX", maker<SoundboardGFX>(), 0, 508.25, 0, 251.85},
        {"SoundboardHeadline", maker<SoundboardHeadline>(), 7.6, 264.8, 7.45, 84.2},
        {"Like", maker<Like>(), -38.15, 37.55, -35.85, 35.9},
        {"Dislike", maker<Dislike>(), -39.15, 39.15, -35.85, 35.9},
        {"RotateImageLeft", maker<RotateImageLeft>(), -39.7, 38.7, -35.85, 35.9},
        {"RotateImageRight", maker<RotateImageRight>(), -39.3, 40.35, -35.85, 35.9},
        {"SongRequestBackground", maker<SongRequestBackground>(), 0, 594.8, 0, 630.1},
        {"SongRequestIcon", maker<SongRequestIcon>(), 0.1, 53.15, 0.1, 52.45},
        {"SoundBoardItem", art("SoundBoardItem"), 0, 276.95, 0, 179.15},
        {"TwitterSend", maker<TwitterSend>(), -81.05, 82.75, -58.6, 156.6},
    };
    // Bounds are taken in the symbol's own space and may differ from the table by up to 0.5 on
    // each edge.
    for (const Extent& e : table) {
        auto s = e.make();
        Rectangle b = s->getBounds(s.get());
        EXPECT_NEAR(b.left(), e.left, 0.5) << e.name;
        EXPECT_NEAR(b.right(), e.right, 0.5) << e.name;
        EXPECT_NEAR(b.top(), e.top, 0.5) << e.name;
        EXPECT_NEAR(b.bottom(), e.bottom, 0.5) << e.name;
    }
}

TEST_F(SymbolTest, MenuIconsAreCentredWithTheirOverlayOnTop) {
    const std::pair<const char*, std::function<std::shared_ptr<DisplayObject>()>> icons[] = {
        {"Camera", maker<BrasqIcon_Camera>()}, {"Request", maker<BrasqIcon_Request>()},
        {"Music", maker<BrasqIcon_Music>()},   {"Sounds", maker<BrasqIcon_Sounds>()},
        {"Twitter", maker<BrasqIcon_Twitter>()}};
    for (auto& [name, make] : icons) {
        // Each icon must have exactly two children: child 0, the graphic, is centred on the icon's
        // origin within 0.01 and is 268 to 276 wide, and the overlay comes above it. A new icon
        // starts out active.
        auto icon = std::dynamic_pointer_cast<BrasqIcon>(make());
        ASSERT_EQ(icon->numChildren(), 2) << name;
        auto gfx = icon->getChildAt(0);
        Rectangle b = gfx->getBounds(icon.get());
        EXPECT_NEAR(b.x + b.width / 2, 0, 0.01) << name;
        EXPECT_NEAR(b.y + b.height / 2, 0, 0.01) << name;
        EXPECT_GE(b.width, 268) << name;
        EXPECT_LE(b.width, 276) << name;
        EXPECT_TRUE(icon->active()) << name;
    }
}

TEST_F(SymbolTest, CompositeSymbolsHaveTheirNamedChildren) {
    struct Child {
        std::shared_ptr<DisplayObjectContainer> symbol;
        const char* name;
        double x, y;
    };
    auto background = make<Background>();
    auto sun = make<Sun>();
    auto bubble = make<TwitterBubble>();
    // Positions are in the parent symbol's coordinates and must match within 1e-9. A missing name
    // stops the test through ASSERT.
    const Child table[] = {
        {background, "sky", 0, 0},           {background, "ground", 0, 423.75}, {sun, "rays", 65.95, 61.3},
        {sun, "mouth", 65, 62.95},           {bubble, "send", 68.5, 389.8},     {bubble, "MARKER", 283.15, 197.5},
        {bubble, "MARKER2", 458.95, 32.0},
    };
    for (const Child& c : table) {
        auto child = c.symbol->getChildByName(c.name);
        ASSERT_TRUE(child) << c.name;
        EXPECT_NEAR(child->x(), c.x, 1e-9) << c.name;
        EXPECT_NEAR(child->y(), c.y, 1e-9) << c.name;
    }
    // The sun's mirrored children read as turned half round.
    EXPECT_NEAR(std::abs(sun->getChildByName("rays")->rotation()), 180, 1e-9);
    EXPECT_NEAR(std::abs(sun->getChildByName("mouth")->rotation()), 180, 1e-9);
    // The menu background's width must match its table extent of 672.5 within 0.5.
    EXPECT_NEAR(make<MenuBackground>()->width(), 672.5, 0.5);
}

TEST_F(SymbolTest, WaitPictureIsOpaque640By960) {
    auto wait = make<Main_WAIT>();
    ASSERT_TRUE(wait->bitmapData());
    EXPECT_EQ(wait->bitmapData()->width(), 640);
    EXPECT_EQ(wait->bitmapData()->height(), 960);
    // The pixel is shifted right by 24, leaving the alpha byte of a 32-bit pixel. The four corners
    // and the centre of the 640 by 960 bitmap must be 0xFF.
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 959}, {639, 959}, {320, 480}})
        EXPECT_EQ(wait->bitmapData()->getPixel32(x, y) >> 24, 0xFFu) << x << "," << y;
}

}  // namespace
