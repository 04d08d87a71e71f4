/*
 * Tests the sound board page opened from the menu. A fixture helper feeds it an XML sound list as
 * the server's reply and then checks the labels, hold-to-request behaviour, paging by swipe and
 * layout on several stage sizes. Each test starts the app at a given stage size, taps menu icon 3
 * and answers with ECHO_SOUNDLIST_RETURN. It then inspects the six buttons of the screenful that
 * is shown. Table-driven tests call stop() after each case so that the next startAt begins fresh.
 */
#include "ListPageFixture.h"
#include "assets/MenuPrev.h"
#include "assets/SoundBoardItem.h"
#include "soundboard/SoundBoard.h"
#include "soundboard/SoundBoardPage.h"

using namespace platform;
using C = TavoserveConstants;

namespace {

// `n` sounds as the server lists them: "sound_01.mp3" ...
std::string soundList(int n) {
    std::string xml = "<sounds>";
    for (int i = 1; i <= n; ++i) {
        char file[32];
        // %02d gives two-digit names, so the labels read "sound 01" to "sound 13".
        std::snprintf(file, sizeof file, "sound_%02d.mp3", i);
        xml += "<sound file=\"" + std::string(file) + "\"/>";
    }
    return xml + "</sounds>";
}

// Builds `depth` nested <a file="x"> elements. The list reader is expected to produce no entries
// for 300 levels.
std::string nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) open += "<a file=\"x\">", close += "</a>";
    return open + close;
}

class SoundBoardTest : public ListPageFixture {
public:
    SoundBoard& board() { return *main->soundBoard(); }
    // After the reply, the board must be a child of main, and the manual loop is advanced by 1000
    // before the buttons are inspected.
    void showList(const std::string& xml) {
        tapIcon(3);
        reply(C::ECHO_SOUNDLIST_RETURN, xml);
        ASSERT_EQ(board().parent(), main.get());
        loop.advance(1000);
    }
    const SoundBoardItem& button(int i) { return *board().shownPage()->items()[i]; }
    // 138 by 90 lies near the centre of the 276.95 by 179.15 button art measured in the symbol
    // test.
    Point middleOf(const SoundBoardItem& b) { return onStage(b, 138, 90); }
    // What the shown screenful shows: each button's label, "-" for a hidden one.
    std::vector<std::string> shownButtons() {
        std::vector<std::string> out;
        for (int i = 0; i < 6; ++i) out.push_back(button(i).visible() ? button(i).label().text() : "-");
        return out;
    }
    // A horizontal move of `dx` across the middle of the stage.
    void swipeBy(double dx) {
        // A leftward move starts 5 px inside the right edge and a rightward one 5 px inside the
        // left edge, so the whole move stays on the stage.
        const double x = dx < 0 ? stage->stageWidth() - 5 : 5;
        swipe({x, stage->stageHeight() * 0.5}, dx, 0);
    }
};

TEST_F(SoundBoardTest, LabelIsTheNameBeforeTheFirstDotWithBlanksForUnderscores) {
    startAt(640, 960);
    const std::pair<const char*, const char*> cases[] = {
        {"air_horn.mp3", "air horn"}, {"tusch.live.ogg", "tusch"}, {"big_bad_wolf", "big bad wolf"},
        {".hidden", ""},              {"", ""},                    {"Applaus", "Applaus"},
    };
    auto b = make<SoundBoardItem>();
    // The label is the text before the first dot with underscores turned into blanks. ".hidden"
    // and "" both give an empty label.
    for (auto [file, label] : cases) {
        b->setData(file);
        EXPECT_EQ(b->data(), file);
        EXPECT_EQ(b->label().text(), label) << file;
        EXPECT_NEAR(b->label().y() + b->label().height() / 2, 135, 1e-9) << "centred on the face's line";
    }
}

TEST_F(SoundBoardTest, ListReaderGivesEveryChildNodeAPlace) {
    struct Case {
        const char* name;
        std::string xml;
        std::size_t entries;
        std::vector<std::string> shown;
    };
    // Every child node takes a slot, including whitespace text. In the second case the three
    // newline texts and two elements give 5 entries, and only slots 1 and 3 have labels. A node
    // without a file takes a slot but shows no label.
    const Case cases[] = {
        {"compact list", "<s><a file=\"x_y.wav\"/><b file=\"z.mp3\"/></s>", 2, {"x y", "z", "-", "-", "-", "-"}},
        {"white space between elements", "<s>\n<a file=\"x.wav\"/>\n<b file=\"z.mp3\"/>\n</s>", 5,
         {"-", "x", "-", "z", "-", "-"}},
        {"an element without file", "<s><a/><b file=\"z.mp3\"/></s>", 2, {"-", "z", "-", "-", "-", "-"}},
        {"an empty text", "", 0, {"-", "-", "-", "-", "-", "-"}},
        {"a text before any element", " <s><a file=\"x\"/></s>", 0, {"-", "-", "-", "-", "-", "-"}},
        {"text that is not XML", "<sounds><sound file=", 0, {"-", "-", "-", "-", "-", "-"}},
        {"nesting 300 deep", nested(300), 0, {"-", "-", "-", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(640, 960);
        showList(c.xml);
        EXPECT_EQ(board().sounds().size(), c.entries);
        EXPECT_EQ(shownButtons(), c.shown);
        // The exit button stays visible even when the list is empty or unreadable.
        EXPECT_TRUE(board().exitButton()->visible()) << "the way back is always there";
        tap(*board().exitButton());
        EXPECT_TRUE(menuShown());
        stop();
    }
}

TEST_F(SoundBoardTest, HoldingAButtonForASecondAndReleasingRequestsItsFile) {
    startAt(640, 960);
    showList(soundList(3));
    const auto& b = button(2);
    press(middleOf(b));
    EXPECT_TRUE(b.selectionBorder().visible());
    EXPECT_TRUE(b.selectionBorder().colorTransform().isIdentity());
    EXPECT_EQ(board().shownPage()->getChildIndex(&b), 5) << "the pressed button lies on top";
    // After 1000 on the manual clock the button counts as held, and releasing it sends the sound
    // request with the file name, then returns to the menu.
    loop.advance(1000);
    EXPECT_TRUE(b.selectedState());
    EXPECT_EQ(b.selectionBorder().colorTransform().greenOffset, 0x99);
    release(middleOf(b));
    EXPECT_EQ(requests(), std::vector<std::string>{C::ECHO_SOUND_REQUEST + " sound_03.mp3"});
    EXPECT_TRUE(menuShown());
}

TEST_F(SoundBoardTest, ShortPressesAndLeavingTheButtonRequestNothing) {
    startAt(640, 960);
    showList(soundList(3));
    const auto& b = button(0);
    // 999 is one short of the hold time, so nothing is selected and lifting the finger hides the
    // border.
    hold(middleOf(b), 999);
    EXPECT_FALSE(b.selectionBorder().visible()) << "lifting the finger leaves the button";
    press(middleOf(b));
    loop.advance(500);
    // Moving 20 px above the button hides the border, and the button is not selected even after
    // the hold time passes.
    moveTo(onStage(b, 138, -20));
    EXPECT_FALSE(b.selectionBorder().visible());
    loop.advance(1000);
    EXPECT_FALSE(b.selectedState());
    release(onStage(b, 138, -20));
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(main->activePage(), main->soundBoard());
}

TEST_F(SoundBoardTest, ThirteenSoundsGiveThreeScreenfuls) {
    startAt(640, 960);
    // Thirteen sounds at six per screenful give pages of 6, 6 and 1. A swipe of 390 is past 0.4 ×
    // 960 = 384. A positive swipe goes back and a negative one goes forward.
    showList(soundList(13));
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"sound 01", "sound 02", "sound 03", "sound 04", "sound 05",
                                                         "sound 06"}));
    swipeBy(390);
    EXPECT_EQ(board().shownIndex(), 0u) << "nothing before the first";
    swipeBy(-390);
    swipeBy(-390);
    EXPECT_EQ(board().shownIndex(), 2u);
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"sound 13", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(board().shownPage()->x(), 0);
    swipeBy(-390);
    EXPECT_EQ(board().shownIndex(), 2u) << "nothing after the last";
    swipeBy(390);
    EXPECT_EQ(board().shownIndex(), 1u);
    EXPECT_EQ(button(0).label().text(), "sound 07");
}

TEST_F(SoundBoardTest, TheSwipeThresholdIsFourTenthsOfTheStageHeight) {
    struct Case {
        int w, h, sounds;
        double dx;
        unsigned after;
    };
    // For 480 high the threshold is 0.4 × 480 = 192, so -192 stays and -193 moves on. For 320 high
    // it is 128. Six sounds or none fill a single screenful, so even a long swipe stays on page 0.
    const Case cases[] = {
        {320, 480, 7, -192, 0}, {320, 480, 7, -193, 1}, {480, 320, 7, -128, 0}, {480, 320, 7, -129, 1},
        {640, 960, 6, -390, 0}, {640, 960, 0, -390, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.sounds << " sounds, " << c.dx);
        startAt(c.w, c.h);
        showList(soundList(c.sounds));
        swipeBy(c.dx);
        EXPECT_EQ(board().shownIndex(), c.after);
        stop();
    }
}

TEST_F(SoundBoardTest, EveryShowingStartsOnTheFirstScreenfulWithTheSameList) {
    startAt(640, 960);
    showList(soundList(13));
    swipeBy(-390);
    tap(*board().exitButton());
    ASSERT_TRUE(menuShown());
    showList(soundList(13));
    EXPECT_EQ(board().shownIndex(), 0u);
    EXPECT_EQ(board().shownPage(), board().pageA());
    EXPECT_EQ(board().pageA()->x(), 0);
    EXPECT_EQ(button(0).label().text(), "sound 01");
}

// The phone's stage shows the buttons and the back button as designed; every other stage keeps
// them on the stage and apart.
TEST_F(SoundBoardTest, LayoutKeepsEveryControlOnTheStageAndApart) {
    const std::pair<int, int> sizes[] = {{640, 960}, {320, 480}, {480, 320}, {960, 640}, {768, 1024}, {1024, 768}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        startAt(w, h);
        showList(soundList(6));
        const Rectangle stageBox{0, 0, double(w), double(h)};
        auto inside = [](const Rectangle& outer, const Rectangle& inner) {
            const double e = 1e-6;
            return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.right() <= outer.right() + e &&
                   inner.bottom() <= outer.bottom() + e;
        };
        const Rectangle exit = board().exitButton()->getBounds(stage.get());
        const Rectangle window = board().list()->getBounds(stage.get());
        EXPECT_TRUE(inside(stageBox, exit));
        EXPECT_TRUE(inside(stageBox, window));
        EXPECT_TRUE(exit.intersection(window).isEmpty());
        for (int i = 0; i < 6; ++i) {
            // The button's corners come from its art extent in local coordinates, so scaling is
            // included.
            const Point topLeft = onStage(button(i), 0, 0), bottomRight = onStage(button(i), 276.95, 179.15);
            const Rectangle b{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
            EXPECT_TRUE(inside(window, b)) << "button " << i;
            EXPECT_GT(b.height, 40) << "big enough for a finger";
        }
        if (w == 640) {
            // On the 640 stage, the buttons are 256 wide with a 10 px gap, so the list is 2 × 256
            // + 10 = 522 wide and centred at (640 − 522) / 2 = 59.
            EXPECT_NEAR(button(0).width(), 256, 1e-6);
            EXPECT_NEAR(button(0).scaleY(), button(0).scaleX(), 1e-12);
            EXPECT_NEAR(button(1).x(), 266, 1e-6);
            EXPECT_NEAR(button(2).y(), button(0).height() + 10, 1e-6);
            EXPECT_NEAR(board().list()->scaleX(), 1, 1e-12);
            EXPECT_NEAR(board().list()->x(), (640 - 522) / 2.0, 1e-6);
            EXPECT_NEAR(board().list()->y(), 130, 1e-12);
            EXPECT_NEAR(board().exitButton()->x(), 10, 1e-12);
            EXPECT_NEAR(board().exitButton()->y(), 960 - board().exitButton()->height() - 100, 1e-9);
        }
        stop();
    }
}

TEST_F(SoundBoardTest, AfterTurningTheDeviceTheBackButtonSits100PxAboveTheBottomAndTheButtonsKeepTheirSize) {
    startAt(640, 960);
    showList(soundList(6));
    const double width = button(0).width();
    // Raising the stage height to 1100 moves the back button to 1100 − height − 100 and leaves the
    // button width unchanged.
    stage->setStageSize(640, 1100);
    EXPECT_NEAR(board().exitButton()->y(), 1100 - board().exitButton()->height() - 100, 1e-9);
    EXPECT_EQ(button(0).width(), width);
}

}  // namespace
