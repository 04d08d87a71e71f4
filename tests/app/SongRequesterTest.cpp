/*
 * These tests check the song request page. A song-list reply fills list pages of eight rows, and a
 * vertical move past four tenths of the stage height pages through them. Holding a row for a
 * second and releasing it sends ECHO_SONG_REQUEST with the song's file and returns to the menu.
 * ListPageFixture provides the stage size, menu taps, fake replies, pointer press, move and
 * release, and the list of sent requests. This file adds helpers that read the rows of the shown
 * list page. The static SongRequester::SWIPED, true while a page change is under way, is reset
 * before each test.
 */
#include "ListPageFixture.h"
#include "assets/MenuPrev.h"
#include "assets/SongRequestBackground.h"
#include "assets/SongRequestIcon.h"
#include "server/data/MusicItem.h"
#include "songrequest/SongRequestListItem.h"
#include "songrequest/SongRequestPage.h"
#include "songrequest/SongRequester.h"

#include <cmath>

using namespace platform;
using C = TavoserveConstants;

namespace {

// `n` songs as the server lists them: "/music/song01.mp3", title "Song 1", artist "Band 1" ...
std::string songList(int n) {
    // For n = 2: <songs><song played="0" file="/music/song01.mp3" songname="Song 1" artist="Band
    // 1"/>…</songs>.
    std::string xml = "<songs>";
    for (int i = 1; i <= n; ++i) {
        char file[32];
        // %02d pads to two digits and grows past 99; "/music/song20000.mp3" is 20 characters,
        // which fits the 32-byte buffer.
        std::snprintf(file, sizeof file, "/music/song%02d.mp3", i);
        xml += "<song played=\"0\" file=\"" + std::string(file) + "\" songname=\"Song " + std::to_string(i) +
               "\" artist=\"Band " + std::to_string(i) + "\"/>";
    }
    return xml + "</songs>";
}

class SongRequesterTest : public ListPageFixture {
public:
    void SetUp() override {
        ListPageFixture::SetUp();
        // The flag is static, so a page change left from an earlier test would otherwise carry
        // over.
        SongRequester::SWIPED = false;
    }

    SongRequester& page() { return *main->songRequester(); }
    // The list reply arrives and the page has faded in.
    void showList(const std::string& xml) {
        // Menu icon 1 asks for the list, and the faked reply shows the page; 1000 ms lets the
        // fade-in finish.
        tapIcon(1);
        reply(C::ECHO_SONGLIST_RETURN, xml);
        ASSERT_EQ(page().parent(), main.get());
        loop.advance(1000);
    }
    // The index is into the shown list page's item vector, which keeps its order even when
    // children are reordered for drawing.
    const SongRequestListItem& row(int i) const { return *main->songRequester()->shownPage()->items()[i]; }
    // The middle of a row's stripe, on the stage.
    Point middleOf(const SongRequestListItem& r) const { return onStage(r, 150, SongRequestListItem::LINE_HEIGHT / 2); }
    // Row 3 lies in the middle of the list, so swipes from it start inside the list window.
    Point middleOfList() const { return middleOf(row(3)); }

    // What the shown list page shows: each row's text, "-" for an empty row without icon.
    std::vector<std::string> shownRows() const {
        std::vector<std::string> out;
        // Every list page has 8 rows; an icon must show exactly on the rows that hold a song.
        for (int i = 0; i < 8; ++i) {
            const auto& r = row(i);
            EXPECT_EQ(r.icon().visible(), r.data() != nullptr) << "row " << i;
            out.push_back(r.data() ? r.label().text() : "-");
        }
        return out;
    }
    std::string firstRowText() const { return row(0).label().text(); }
};

TEST_F(SongRequesterTest, RowsShowSongAndArtistAndTheLastPageEmptiesTheRest) {
    startAt(640, 960);
    // 11 songs make two list pages: 8 on the first and 3 followed by 5 empty rows on the second.
    showList(songList(11));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Song 1 - Band 1", "Song 2 - Band 2", "Song 3 - Band 3",
                                                      "Song 4 - Band 4", "Song 5 - Band 5", "Song 6 - Band 6",
                                                      "Song 7 - Band 7", "Song 8 - Band 8"}));
    // 400 px up on a 960 px stage passes the 384 px line and pages forward.
    swipe(middleOfList(), 0, -400);
    EXPECT_EQ(page().shownIndex(), 1u);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Song 9 - Band 9", "Song 10 - Band 10", "Song 11 - Band 11",
                                                      "-", "-", "-", "-", "-"}));
    // The stripes stay on the odd rows, empty or not.
    const auto& rows = page().shownPage()->items();
    for (int i = 0; i < 8; ++i) {
        // Rows are stacked at whole multiples of LINE_HEIGHT whether or not they hold a song.
        EXPECT_EQ(rows[i]->y(), i * SongRequestListItem::LINE_HEIGHT);
        // The shape hit test 5 px into the top-left corner must find the row, empty rows included.
        EXPECT_EQ(rows[i]->hitTestPoint(onStage(*rows[i], 5, 5).x, onStage(*rows[i], 5, 5).y, true), true)
            << "every row takes the finger over its whole width";
    }
}

TEST_F(SongRequesterTest, ALongRowTextStaysOnOneLineAndIsCutAtTheLabelsEdge) {
    startAt(640, 960);
    const std::string title(120, 'x');
    showList("<songs><song songname=\"" + title + "\" artist=\"Band\"/><song songname=\"A\" artist=\"B\"/></songs>");
    const auto& longRow = row(0).label();
    EXPECT_EQ(longRow.text(), title + " - Band");
    // The label keeps its set width, has the same text height as a short row, so it holds one
    // line, and its text is wider than the box.
    EXPECT_NEAR(longRow.width(), 624.8 - 140, 1e-9) << "the box keeps its width";
    EXPECT_NEAR(longRow.textHeight(), row(1).label().textHeight(), 1e-9) << "one line";
    EXPECT_GT(longRow.textWidth(), longRow.width());
}

TEST_F(SongRequesterTest, ListReaderTakesEveryChildNodeAsASong) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"artist missing or \"null\"", "<l><s songname=\"A\" file=\"a\"/><s songname=\"B\" artist=\"null\"/>"
                                       "<s songname=\"C\" artist=\"\"/></l>",
         {"A - Unbekannt", "B - Unbekannt", "C - ", "-", "-", "-", "-", "-"}},
        {"white space between elements", "<l>\n <s songname=\"A\" artist=\"X\"/>\n</l>",
         {" - Unbekannt", "A - X", " - Unbekannt", "-", "-", "-", "-", "-"}},
        {"elements without attributes", "<l><a/><b/></l>", {" - Unbekannt", " - Unbekannt", "-", "-", "-", "-", "-", "-"}},
        {"a root without children", "<songs/>", {"-", "-", "-", "-", "-", "-", "-", "-"}},
        {"an empty text", "", {"-", "-", "-", "-", "-", "-", "-", "-"}},
        {"text that is not a list", "kaputt", {"-", "-", "-", "-", "-", "-", "-", "-"}},
        {"text that is not XML", "<songs><song", {"-", "-", "-", "-", "-", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(640, 960);
        showList(c.xml);
        // However the reply reads, the exit button stays available.
        EXPECT_EQ(shownRows(), c.rows);
        EXPECT_TRUE(page().exitButton()->visible());
        stop();
    }
}

TEST_F(SongRequesterTest, OversizedAndMalformedRepliesLeaveAUsablePage) {
    std::string deep;
    // 300 nested <a> elements with no song attributes.
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    struct Case {
        const char* name;
        std::string xml;
        std::size_t songs;
        std::string firstRow;
    };
    const Case cases[] = {
        {"20,000 songs", songList(20000), 20000, "Song 1 - Band 1"},
        {"nesting 300 deep", deep, 0, ""},
        {"nesting 300 deep inside a song", "<songs><song songname=\"A\" artist=\"B\">" + deep + "</song></songs>", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(640, 960);
        showList(c.xml);
        EXPECT_EQ(page().songs().size(), c.songs);
        // With no songs the first row's label is empty, so firstRowText gives "" where shownRows
        // would give "-".
        EXPECT_EQ(firstRowText(), c.firstRow);
        swipe(middleOfList(), 0, -400);
        // Only more than 8 songs give a second list page to swipe to.
        EXPECT_EQ(page().shownIndex(), c.songs > 8 ? 1u : 0u);
        tap(*page().exitButton());
        EXPECT_TRUE(menuShown());
        stop();
    }
}

TEST_F(SongRequesterTest, ARowWithoutAFileRequestsWithoutData) {
    startAt(640, 960);
    showList("<songs><song/></songs>");
    hold(middleOf(row(0)), 1000);
    EXPECT_EQ(requests(), std::vector<std::string>{C::ECHO_SONG_REQUEST + " <none>"});
}

TEST_F(SongRequesterTest, HoldingARowForASecondAndReleasingRequestsItsSongAndReturnsToTheMenu) {
    startAt(640, 960);
    showList(songList(3));
    const auto& r = row(1);
    press(middleOf(r));
    EXPECT_TRUE(r.selectionBorder().visible());
    EXPECT_TRUE(r.selectionBorder().colorTransform().isIdentity()) << "red while pressed";
    // Index 7 is the top of the 8 rows, so the pressed row is drawn over the others.
    EXPECT_EQ(page().shownPage()->getChildIndex(&r), 7) << "the pressed row's frame lies over its neighbours";
    // At 999 ms the row is not yet armed; it arms at exactly 1000 ms.
    loop.advance(999);
    EXPECT_FALSE(r.selectedState());
    loop.advance(1);
    EXPECT_TRUE(r.selectedState());
    EXPECT_EQ(r.selectionBorder().colorTransform().greenOffset, 0x99) << "green once armed";
    EXPECT_EQ(r.selectionBorder().colorTransform().redOffset, 0);
    release(middleOf(r));
    // Row 1 holds the second song, so its file is song02.
    EXPECT_EQ(requests(), std::vector<std::string>{C::ECHO_SONG_REQUEST + " /music/song02.mp3"});
    EXPECT_TRUE(menuShown());
    EXPECT_EQ(page().parent(), nullptr);
    // The items keep their order for new data, though the pressed row moved to the top.
    EXPECT_EQ(page().shownPage()->items()[1].get(), &r);
}

TEST_F(SongRequesterTest, ShortPressesEmptyRowsAndLeavingTheRowRequestNothing) {
    struct Case {
        const char* name;
        int row;
        double holdMs;
        bool leaveFirst;
    };
    const Case cases[] = {
        {"released after 0.5 s", 0, 500, false},
        {"released just before the second", 0, 999, false},
        {"an empty row held long", 5, 1500, false},
        {"the finger left the row before the second", 0, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(640, 960);
        showList(songList(3));
        const auto& r = row(c.row);
        press(middleOf(r));
        if (c.leaveFirst) {
            loop.advance(500);
            // 30 px above the row's top, outside every row.
            moveTo(onStage(r, 150, -30));  // onto the plate above the rows
        }
        loop.advance(c.holdMs);
        release(c.leaveFirst ? onStage(r, 150, -30) : middleOf(r));
        // None of the cases sends a request or leaves the page, and each hides the frame on
        // release.
        EXPECT_TRUE(requests().empty());
        EXPECT_FALSE(r.selectedState());
        EXPECT_EQ(main->activePage(), main->songRequester());
        EXPECT_FALSE(r.selectionBorder().visible()) << "lifting the finger hides the frame";
        stop();
    }
}

TEST_F(SongRequesterTest, ARowPressedAsAPageChangeStartsIsDisarmedWhenTheFingerLeavesIt) {
    startAt(640, 960);
    // 20 songs make three list pages, so there are pages to go forward and back to.
    showList(songList(20));
    auto rowPtr = page().shownPage()->items()[4];
    const Point onRow = middleOf(*rowPtr);
    // A swipe from below the list: the move that passes the line ends on row 4, which takes the
    // press just before the page change starts; the next move leaves it while the pages slide.
    press({onRow.x, onRow.y + 390});
    moveTo(onRow);
    ASSERT_TRUE(SongRequester::SWIPED);
    ASSERT_TRUE(rowPtr->selectionBorder().visible());
    // 100 px up takes the finger off the row while the pages are still sliding.
    moveTo({onRow.x, onRow.y - 100});
    EXPECT_FALSE(rowPtr->selectionBorder().visible());
    // 1200 ms is past the one-second hold, yet the row must not arm.
    loop.advance(1200);
    EXPECT_FALSE(rowPtr->selectedState()) << "leaving ends the press, also while the page changes";
    release({onRow.x, onRow.y - 100});

    // Back on that list page, a short tap on the same row requests nothing.
    swipe(middleOfList(), 0, 400);
    ASSERT_EQ(page().shownIndex(), 0u);
    // The same row object is reused when the first list page comes back.
    ASSERT_EQ(page().shownPage()->items()[4], rowPtr);
    hold(middleOf(*rowPtr), 100);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(main->activePage(), main->songRequester());
}

TEST_F(SongRequesterTest, WhileThePageChangesRowsTakeNoPress) {
    startAt(640, 960);
    showList(songList(20));
    // The first swipe ends on the second list page; the press below starts a change towards the
    // third.
    swipe(middleOfList(), 0, -400);
    // A fresh change starts; a row of the page sliding out is pressed at once and held.
    press(middleOfList());
    moveTo({middleOfList().x, middleOfList().y - 390});
    release({middleOfList().x, middleOfList().y - 390});
    ASSERT_TRUE(SongRequester::SWIPED);
    // The outgoing page is whichever of pageA and pageB is not the shown one.
    const auto& outgoing = *(page().shownPage() == page().pageA() ? page().pageB() : page().pageA());
    const auto& r = *outgoing.items()[2];
    ASSERT_TRUE(r.data());
    press(middleOf(r));
    // A press on a sliding page shows no frame.
    EXPECT_FALSE(r.selectionBorder().visible());
    loop.advance(1100);
    // After 1100 ms the change is over, but the press taken during it stays unarmed.
    EXPECT_FALSE(SongRequester::SWIPED);
    EXPECT_FALSE(r.selectedState());
    release(middleOf(r));
    EXPECT_TRUE(requests().empty());
}

TEST_F(SongRequesterTest, AVerticalMoveOfMoreThanFourTenthsOfTheStageHeightPages) {
    struct Case {
        const char* name;
        int songs;
        double dy;
        unsigned pageAfter;
    };
    // On a 480 px high stage the line lies at 192 px.
    const Case cases[] = {
        {"192 px up", 9, -192, 0},     {"193 px up", 9, -193, 1},   {"193 px down on the first page", 9, 193, 0},
        {"8 songs, 193 px up", 8, -193, 0}, {"no songs, 193 px up", 0, -193, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(320, 480);
        showList(songList(c.songs));
        press({160, 300});
        moveTo({160, 300 + c.dy});
        release({160, 300 + c.dy});
        // 600 ms lets any slide finish; the shown page must then rest at y 0.
        loop.advance(600);
        EXPECT_EQ(page().shownIndex(), c.pageAfter);
        EXPECT_EQ(page().shownPage()->y(), 0);
        stop();
    }
}

TEST_F(SongRequesterTest, NineSongsPageForwardOnceAndBack) {
    startAt(320, 480);
    showList(songList(9));
    // Starting at y 400 and moving up 193 passes the 192 px line.
    swipe({160, 400}, 0, -193);
    EXPECT_EQ(page().shownIndex(), 1u);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Song 9 - Band 9", "-", "-", "-", "-", "-", "-", "-"}));
    swipe({160, 400}, 0, -193);
    EXPECT_EQ(page().shownIndex(), 1u) << "there is no third page";
    // Starting at y 100 and moving down 193 pages back.
    swipe({160, 100}, 0, 193);
    EXPECT_EQ(page().shownIndex(), 0u);
    EXPECT_EQ(firstRowText(), "Song 1 - Band 1");
    EXPECT_FALSE(SongRequester::SWIPED);
}

TEST_F(SongRequesterTest, EveryShowingStartsOnTheFirstListPage) {
    startAt(640, 960);
    // 30 songs make four list pages; two swipes reach index 2.
    showList(songList(30));
    swipe(middleOfList(), 0, -400);
    swipe(middleOfList(), 0, -400);
    ASSERT_EQ(page().shownIndex(), 2u);
    tap(*page().exitButton());
    ASSERT_TRUE(menuShown());
    showList(songList(30));
    EXPECT_EQ(page().shownIndex(), 0u);
    // Reopening resets to pageA at y 0, with pageB hidden.
    EXPECT_EQ(page().shownPage(), page().pageA());
    EXPECT_EQ(page().pageA()->y(), 0);
    EXPECT_FALSE(page().pageB()->visible());
    EXPECT_EQ(firstRowText(), "Song 1 - Band 1");
}

TEST_F(SongRequesterTest, AListArrivingWhileShownWaitsForTheNextPageChange) {
    startAt(640, 960);
    showList(songList(20));
    reply(C::ECHO_SONGLIST_RETURN, "<songs><song songname=\"Neu\" artist=\"X\"/></songs>");
    // The new list replaces the stored songs at once, but the shown rows keep the old list until
    // the next page change.
    EXPECT_EQ(page().songs().size(), 1u);
    EXPECT_EQ(firstRowText(), "Song 1 - Band 1");
}

// The phone's stage shows the plate, the rows and the button as designed; every other stage
// keeps them on the stage, apart, and every row whole inside the list's window.
TEST_F(SongRequesterTest, LayoutKeepsEveryControlOnTheStageAndApart) {
    const std::pair<int, int> sizes[] = {{640, 960}, {320, 480}, {480, 320}, {960, 640}, {768, 1024}, {1024, 768}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        startAt(w, h);
        showList(songList(8));
        const auto& p = page();
        const Rectangle stageBox{0, 0, double(w), double(h)};
        // The 1e-6 tolerance absorbs rounding in the scaled bounds.
        auto inside = [](const Rectangle& outer, const Rectangle& inner) {
            const double e = 1e-6;
            return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.right() <= outer.right() + e &&
                   inner.bottom() <= outer.bottom() + e;
        };
        const Rectangle exit = p.exitButton()->getBounds(stage.get());
        const Rectangle window = p.list()->getBounds(stage.get());
        EXPECT_TRUE(inside(stageBox, exit));
        EXPECT_TRUE(inside(stageBox, window));
        EXPECT_TRUE(exit.intersection(window).isEmpty());
        for (const auto& r : p.shownPage()->items()) {
            const Point topLeft = onStage(*r, 0, 0);
            const Point bottomRight = onStage(*r, 624.8 - 70, SongRequestListItem::LINE_HEIGHT);
            const Rectangle box{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
            // The stripe's end may lose half a pixel to the window on the narrowest stage.
            EXPECT_TRUE(inside(window, {box.x, box.y, box.width - 1, box.height})) << "row at " << r->y();
            // Every row stays taller than 30 px on the stage at any size.
            EXPECT_GT(box.height, 30) << "big enough for a finger";
        }
        if (w == 640) {
            // About 1.0256, the factor that stretches the plate to 610 px on the 640 px stage.
            const double scale = 610 / 594.8;
            EXPECT_NEAR(p.plate()->width(), 610, 1e-6);
            EXPECT_NEAR(p.plate()->scaleY(), scale, 1e-9);
            EXPECT_NEAR(p.plate()->x(), 15, 1e-9);
            // The plate is centred vertically and then raised 30 px: (960 − 646.2) / 2 − 30 ≈
            // 126.9.
            EXPECT_NEAR(p.plate()->y(), (960 - 630.1 * scale) / 2 - 30, 1e-6);
            EXPECT_NEAR(p.list()->x(), 30, 1e-9);
            EXPECT_NEAR(p.list()->y(), p.plate()->y() + 23, 1e-9);
            EXPECT_NEAR(p.list()->scrollRect()->width, 590, 1e-6);
            // The list window is 60 px shorter than the scaled plate: 646.2 − 60 ≈ 586.2.
            EXPECT_NEAR(p.list()->scrollRect()->height, 630.1 * scale - 60, 1e-6);
            EXPECT_NEAR(p.shownPage()->scaleX(), scale, 1e-9);
            EXPECT_NEAR(p.exitButton()->x(), 10, 1e-9);
            // The exit button sits 10 px below the plate's bottom: about 126.9 + 646.2 + 10 ≈
            // 783.1.
            EXPECT_NEAR(p.exitButton()->y(), p.plate()->y() + 630.1 * scale + 10, 1e-6);
        }
        stop();
    }
}

}  // namespace
