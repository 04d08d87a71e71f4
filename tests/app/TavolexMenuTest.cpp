/*
 * Drives the swipeable icon menu by feeding pointer events through an InputRouter on a stage. The
 * fixture adds five icons to a TavolexMenu inside an OrientationManager shell, marks three as
 * needing the server, and the manual EventLoop advances the 500 ms page slides. The tests cover
 * where icons wait, the 40 percent swipe threshold, circular paging, one page per touch at most,
 * swipes while off the stage, greying out without the server, and the connection lamp.
 */
#include "Decorations.h"
#include "assets/BrasqIconInactive.h"
#include "assets/BrasqIcon_Camera.h"
#include "assets/BrasqIcon_Music.h"
#include "assets/BrasqIcon_Request.h"
#include "assets/BrasqIcon_Sounds.h"
#include "assets/BrasqIcon_Twitter.h"
#include "assets/ServerOff.h"
#include "assets/ServerOn.h"
#include "menu/ServerConnectionIndicator.h"
#include "menu/TavolexMenu.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Stage.h"
#include "platform/host/InputRouter.h"
#include "utils/mobile/OrientationManager.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class TavolexMenuTest : public ::testing::Test {
public:
    // The shell's five icons on a menu that is on a stage of the given width.
    void build(int width = 320, int height = 480) {
        stage = make<Stage>(width, height);
        input = std::make_unique<InputRouter>(*stage);
        shell = make<OrientationManager>(*stage);
        stage->addChild(shell);
        menu = make<TavolexMenu>();
        icons = {make<BrasqIcon_Camera>(), make<BrasqIcon_Request>(), make<BrasqIcon_Music>(),
                 make<BrasqIcon_Sounds>(), make<BrasqIcon_Twitter>()};
        // Flags line up with icons by index, so Request, Music and Sounds (indices 1 to 3) depend
        // on the server, as the grey-out test expects.
        const bool dependsOnServer[] = {false, true, true, true, false};
        for (std::size_t i = 0; i < icons.size(); ++i) menu->addItem(icons[i], dependsOnServer[i]);
        shell->addChild(menu);
    }

    // One finger moving `dx` pixels along y 240 in one move, then lifted.
    void swipe(double dx, double from = 160) {
        // With a single move, the measured distance is exactly dx, from the down point to the up
        // point.
        input->pointerDown(from, 240);
        input->pointerMove(from + dx, 240);
        input->pointerUp(from + dx, 240);
    }

    EventLoop loop{EventLoop::ClockKind::Manual};
    std::shared_ptr<Stage> stage;
    std::unique_ptr<InputRouter> input;
    std::shared_ptr<OrientationManager> shell;
    std::shared_ptr<TavolexMenu> menu;
    std::vector<std::shared_ptr<BrasqIcon>> icons;
};

TEST_F(TavolexMenuTest, IconsWaitInvisibleRightOfTheFirst) {
    build();
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // The shown icon sits at 330; every other icon waits hidden 500 px to its right, at 830.
        // Child index i + 1 keeps the icons above the plate, in the order they were added.
        EXPECT_EQ(icons[i]->x(), i == 0 ? 330 : 830) << i;
        EXPECT_EQ(icons[i]->y(), 210) << i;
        EXPECT_EQ(icons[i]->visible(), i == 0) << i;
        EXPECT_EQ(menu->getChildIndex(icons[i]), int(i) + 1) << "above the plate, in order";
    }
    menu->setScaleX(0.3);
    EXPECT_NEAR(menu->baseWidth(), 672.5, 0.5);
}

TEST_F(TavolexMenuTest, SwipePagesOnlyBeyondFortyPercentOfTheStageWidth) {
    struct Case {
        int stageWidth;
        double dx;
        unsigned shown;  // icon index after the swipe
    };
    // The threshold is 0.4 × stage width, 128 px at 320 and 192 px at 480, so only a move past it
    // pages. A rightward swipe from icon 0 wraps round to icon 4.
    const Case cases[] = {
        {320, -128, 0}, {320, -129, 1}, {320, 128, 0}, {320, 129, 4},
        {480, -192, 0}, {480, -193, 1}, {480, 193, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stageWidth << " px stage, " << c.dx << " px");
        build(c.stageWidth);
        // Scaled down as in the shell: the distance still counts in stage pixels.
        menu->setScaleX(0.4);
        swipe(c.dx, c.stageWidth / 2.0);
        EXPECT_EQ(menu->act(), c.shown);
    }
}

TEST_F(TavolexMenuTest, PagingRunsInACircleAndSettlesIn500Ms) {
    struct Step {
        double dx;
        unsigned shown;
        double leavingX;  // where the icon shown before ends, invisible
    };
    // Back from the first icon shows the last; forward from the last shows the first.
    const Step steps[] = {{200, 4, 830}, {-200, 0, -170}, {-200, 1, -170}, {-200, 2, -170},
                          {-200, 3, -170}, {-200, 4, -170}, {-200, 0, -170}};
    build();
    // before holds the icon shown before each swipe, whose exit the step checks.
    unsigned before = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "to icon " << s.shown);
        swipe(s.dx);
        ASSERT_EQ(menu->act(), s.shown);
        auto& arriving = *icons[s.shown];
        auto& leaving = *icons[before];
        EXPECT_TRUE(arriving.visible());
        // A page slides 500 px. A leftward swipe brings the new icon in from 830 and sends the old
        // one to −170; a rightward swipe does the reverse. At the halfway point, 250 ms, the old
        // icon is still shown.
        EXPECT_EQ(arriving.x(), s.dx > 0 ? -170 : 830) << "comes in from the side it is swiped from";
        loop.advance(250);
        EXPECT_TRUE(leaving.visible());
        loop.advance(250);
        EXPECT_EQ(arriving.x(), 330);
        EXPECT_EQ(arriving.y(), 210);
        EXPECT_EQ(leaving.x(), s.leavingX);
        EXPECT_FALSE(leaving.visible());
        before = s.shown;
    }
}

TEST_F(TavolexMenuTest, OneTouchPagesAtMostOnceAndATapPagesNothing) {
    build();
    // The touch crosses the threshold at 100, a 200 px move, and pages to 1. Swinging on to −300
    // and back to 300 must not page again before the finger lifts.
    input->pointerDown(300, 240);
    input->pointerMove(100, 240);
    input->pointerMove(-300, 240);
    input->pointerMove(300, 240);
    input->pointerUp(300, 240);
    EXPECT_EQ(menu->act(), 1u);

    swipe(-200);
    EXPECT_EQ(menu->act(), 2u) << "the next touch pages again";

    // Down and up at one point is a tap: there is no move, so there is no page.
    input->pointerDown(160, 240);
    input->pointerUp(160, 240);
    EXPECT_EQ(menu->act(), 2u);

    // A short touch leaves the move listener; the next swipe is measured from its own start.
    input->pointerDown(300, 240);
    input->pointerMove(250, 240);
    input->pointerUp(250, 240);
    // Measured from this touch's own start, 100 to 0 is 100 px, under 128. Measured from the short
    // touch's start at 300, it would be 300 px and would page.
    input->pointerDown(100, 240);
    input->pointerMove(0, 240);
    EXPECT_EQ(menu->act(), 2u);
    input->pointerUp(0, 240);
}

TEST_F(TavolexMenuTest, MenuOffTheStageIgnoresSwipesAndComesBackAsItLeft) {
    build();
    swipe(-200);
    loop.advance(500);
    // Off the stage the menu must ignore the swipe. Back on it, icon 1 must still be shown where
    // it settled, and paging resumes from there.
    shell->removeChild(menu);
    swipe(-200);
    EXPECT_EQ(menu->act(), 1u);
    shell->addChild(menu);
    EXPECT_TRUE(icons[1]->visible());
    EXPECT_EQ(icons[1]->x(), 330);
    swipe(-200);
    EXPECT_EQ(menu->act(), 2u);
}

TEST_F(TavolexMenuTest, ServerDependentIconsGreyOutAndComeBackExactly) {
    build();
    auto overlay = [](const BrasqIcon& icon) { return childOfType<BrasqIconInactive>(icon); };
    for (auto& icon : icons) {
        EXPECT_TRUE(icon->active());
        EXPECT_FALSE(overlay(*icon)->visible());
        // Each icon's grey overlay starts hidden and is its top child, so when shown it covers the
        // icon's drawing.
        EXPECT_EQ(icon->getChildIndex(overlay(*icon)), icon->numChildren() - 1) << "overlay on top";
    }
    // The 20 values hold 0.5 at places 0, 6, 12 and 18 and zero elsewhere. Read as four rows of
    // five, that is the diagonal, so each channel is halved with no offset.
    const std::array<double, 20> half = {0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0.5, 0};
    // Alternating the states checks that reconnecting removes the filter completely, not just the
    // overlay.
    for (bool connected : {false, true, false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        menu->setServerConnected(connected);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const bool dependent = i >= 1 && i <= 3;
            const BrasqIcon& icon = *icons[i];
            const bool inactive = dependent && !connected;
            EXPECT_EQ(icon.active(), !inactive) << i;
            EXPECT_EQ(overlay(icon)->visible(), inactive) << i;
            // The filter is expected on the icon's first child, its drawing, rather than on the
            // icon itself.
            auto filters = icon.getChildAt(0)->filters();
            if (!inactive) {
                EXPECT_TRUE(filters.empty()) << i;
                continue;
            }
            ASSERT_EQ(filters.size(), 1u) << i;
            auto matrix = std::dynamic_pointer_cast<ColorMatrixFilter>(filters[0]);
            ASSERT_TRUE(matrix) << i;
            EXPECT_EQ(matrix->matrix(), half) << i;
        }
    }
}

TEST_F(TavolexMenuTest, LampShowsOnlyTheDrawingOfItsState) {
    auto lamp = make<ServerConnectionIndicator>();
    // The lamp draws at half scale with the off drawing below the on drawing, and setConnected
    // must show exactly one of the two.
    EXPECT_EQ(lamp->scaleX(), 0.5);
    EXPECT_EQ(lamp->scaleY(), 0.5);
    auto on = childOfType<ServerOn>(*lamp);
    auto off = childOfType<ServerOff>(*lamp);
    EXPECT_LT(lamp->getChildIndex(off), lamp->getChildIndex(on));
    for (bool connected : {true, false, true}) {
        lamp->setConnected(connected);
        EXPECT_EQ(on->visible(), connected);
        EXPECT_EQ(off->visible(), !connected);
    }
}

}  // namespace
