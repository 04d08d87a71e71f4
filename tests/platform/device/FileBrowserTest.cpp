/*
 * Tests the on-device FileBrowser and Toast. The fixture fills a temporary music folder and
 * installs a browser on a 640 x 960 stage. browse() then opens it through
 * File::browseForOpenMultiple with a filter for "*.mp3". Key and pointer input goes through an
 * InputRouter on the same stage. The outcome is counted by listeners on the File: picked paths and
 * selections on SELECT_MULTIPLE, and cancels on CANCEL.
 */
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/device/FileBrowser.h"
#include "platform/device/Toast.h"
#include "platform/display/Stage.h"
#include "platform/events/Keyboard.h"
#include "platform/filesystem/FileListEvent.h"
#include "platform/host/InputRouter.h"
#include "platform/text/TextField.h"
#include "platform/utils/IllegalOperationError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class FileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each file's content is its own name. Together with the expected rows, the names show
        // that the filter matches ".MP3" too, and that notes.txt and the leading-dot name are not
        // listed.
        for (const char* f : {"c_dritter.mp3", "a_erster.mp3", "b_zweiter.MP3", "notes.txt", ".versteckt.mp3"})
            music.write(f, f);
        fs::create_directory(music / "Alben");
        music.write("Alben/tief.mp3", "tief");
        browser = FileBrowser::install(*stage, music.path());
    }

    // A fresh file object whose outcome is recorded; only the browser holds it.
    void browse() {
        // The shared_ptr goes out of scope when browse returns, so only the browser keeps the file
        // object alive. The listeners capture the fixture through this.
        auto file = std::make_shared<File>();
        file->browseForOpenMultiple("Songs", {FileFilter("Musik", "*.mp3")});
        file->addEventListener(FileListEvent::SELECT_MULTIPLE, [this](Event& e) {
            for (const auto& f : static_cast<FileListEvent&>(e).files) picked.push_back(f.nativePath());
            ++selections;
        });
        file->addEventListener(Event::CANCEL, [this](Event&) { ++cancels; });
    }
    // A full key press is a down followed by an up.
    void key(std::uint32_t code) {
        input.keyDown(code, 0);
        input.keyUp(code, 0);
    }
    // The middle of a row on the stage.
    double rowY(std::size_t row) const {
        // Example: row 2 lies 2.5 row heights below listTop, minus however far the list has
        // scrolled.
        return browser->listTop() + (double(row) + 0.5) * browser->rowHeight() - browser->scrollPosition();
    }
    void tapAt(double x, double y) {
        input.pointerDown(x, y);
        input.pointerUp(x, y);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < browser->rowCount(); ++r) out.push_back(browser->rowLabel(r));
        return out;
    }

    // Members are constructed in declaration order, so the loop comes first and is destroyed last.
    EventLoop loop{EventLoop::ClockKind::Manual};
    std::shared_ptr<Stage> stage = make<Stage>(640, 960);
    InputRouter input{*stage};
    TempDir music;
    std::shared_ptr<FileBrowser> browser;
    std::vector<std::string> picked;
    int selections = 0, cancels = 0;
};

TEST_F(FileBrowserTest, ShowsFoldersThenMatchingFilesOverTheStage) {
    browse();
    ASSERT_TRUE(browser->isOpen());
    // Opening adds the browser to the stage as its topmost child.
    EXPECT_EQ(browser->parent(), stage.get());
    EXPECT_EQ(stage->getChildIndex(browser), stage->numChildren() - 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "Alben", "a_erster.mp3", "b_zweiter.MP3", "c_dritter.mp3"}));
    // Index 2 skips ".." and "Alben".
    EXPECT_EQ(browser->highlighted(), 2u) << "the highlight starts on the first file";
    // A second browser while this one is open is refused.
    File other;
    EXPECT_THROW(other.browseForOpenMultiple("Songs"), IllegalOperationError);
}

// SPACE toggles the highlighted file, and DOWN moves the highlight. ENTER confirms: the browser
// leaves the stage, and a single SELECT_MULTIPLE event carries both paths.
TEST_F(FileBrowserTest, SpaceDownSpaceEnterPicksTheFirstTwoInShownOrder) {
    browse();
    key(Keyboard::SPACE);
    key(Keyboard::DOWN);
    key(Keyboard::SPACE);
    EXPECT_EQ(browser->pickedCount(), 2u);
    key(Keyboard::ENTER);
    EXPECT_FALSE(browser->isOpen());
    EXPECT_EQ(browser->parent(), nullptr);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(picked, (std::vector<std::string>{(music / "a_erster.mp3").string(), (music / "b_zweiter.MP3").string()}));
}

TEST_F(FileBrowserTest, TapsEnterFoldersToggleFilesAndGoUp) {
    browse();
    // Rows on the 640-wide stage are tapped at their middle. Tapping the same file twice clears
    // its pick, which leaves one.
    tapAt(320, rowY(4));  // c_dritter.mp3
    tapAt(320, rowY(2));  // a_erster.mp3
    tapAt(320, rowY(4));  // c_dritter.mp3 again: unchecked
    EXPECT_EQ(browser->pickedCount(), 1u);
    tapAt(320, rowY(1));  // Alben
    EXPECT_EQ(browser->folder(), music / "Alben");
    EXPECT_EQ(rows(), (std::vector<std::string>{"..", "tief.mp3"}));
    // This tap picks tief.mp3, so the picks now span two folders.
    tapAt(320, rowY(1));
    tapAt(320, rowY(0));  // ..
    EXPECT_EQ(browser->folder(), music.path());
    EXPECT_EQ(browser->highlighted(), 1u) << "back on the folder just left";
    // Picks in several folders come folder by folder, in list order.
    key(Keyboard::ENTER);  // on the highlighted folder: enters it
    EXPECT_EQ(browser->folder(), music / "Alben");
    key(Keyboard::BACKSPACE);
    EXPECT_EQ(browser->folder(), music.path());
    // The bottom buttons sit 50 above the stage's bottom edge: Öffnen in the right half, Abbrechen
    // in the left.
    tapAt(480, 960 - 50);  // "Öffnen"
    EXPECT_EQ(picked, (std::vector<std::string>{(music / "a_erster.mp3").string(), (music / "Alben/tief.mp3").string()}));
}

// A cancel clears the pending picks and lets the next browse open a browser again.
TEST_F(FileBrowserTest, EscapeAndTheCancelButtonCancelAndTheNextBrowserOpens) {
    browse();
    key(Keyboard::SPACE);
    key(Keyboard::ESCAPE);
    EXPECT_FALSE(browser->isOpen());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(selections, 0);
    browse();
    EXPECT_EQ(browser->pickedCount(), 0u) << "a new browser starts with nothing picked";
    tapAt(160, 960 - 50);  // "Abbrechen"
    EXPECT_EQ(cancels, 2);
    // "Öffnen" with nothing picked does nothing.
    browse();
    tapAt(480, 960 - 50);
    EXPECT_TRUE(browser->isOpen());
}

// The 40 extra files give 45 rows, enough to scroll. Dragging up by 300 scrolls by exactly 300.
TEST_F(FileBrowserTest, ASwipeScrollsAndTheHighlightStaysInView) {
    for (int i = 0; i < 40; ++i) music.write("z" + std::to_string(100 + i) + ".mp3", "x");
    browse();
    double x = 320, y = browser->listTop() + 500;
    input.pointerDown(x, y);
    input.pointerMove(x, y - 100);
    input.pointerMove(x, y - 300);
    input.pointerUp(x, y - 300);
    EXPECT_DOUBLE_EQ(browser->scrollPosition(), 300);
    EXPECT_EQ(browser->pickedCount(), 0u) << "a swipe is no tap";
    // Scrolling stops at either end.
    browser->scrollTo(-50);
    EXPECT_EQ(browser->scrollPosition(), 0);
    browser->scrollTo(1e9);
    EXPECT_DOUBLE_EQ(browser->scrollPosition(), browser->rowCount() * browser->rowHeight() - browser->listHeight());
    for (int i = 0; i < 3; ++i) key(Keyboard::UP);
    // After the UP keys the highlighted row's top and bottom must lie within the visible window of
    // the list.
    double top = double(browser->highlighted()) * browser->rowHeight();
    EXPECT_GE(top, browser->scrollPosition());
    EXPECT_LE(top + browser->rowHeight(), browser->scrollPosition() + browser->listHeight());
}

TEST_F(FileBrowserTest, AFolderThatCannotBeReadIsSaidAndTheBrowserStays) {
    // This replaces the fixture's browser with one whose start folder does not exist.
    browser = FileBrowser::install(*stage, music / "fehlt");
    browse();
    EXPECT_TRUE(browser->isOpen());
    EXPECT_EQ(browser->notice(), "Dieser Ordner kann nicht gelesen werden.");
    EXPECT_EQ(rows(), (std::vector<std::string>{".."}));
    key(Keyboard::ENTER);  // ".." is highlighted: up into the music folder
    EXPECT_EQ(browser->folder(), music.path());
    EXPECT_EQ(browser->notice(), "");
}

TEST_F(FileBrowserTest, TheBrowserKeepsItsFileObjectAndFitsEveryStage) {
    browse();  // the test keeps no reference to the file object
    // Portrait and landscape sizes. The list must end within the stage height, and the rows must
    // keep a height of at least 40.
    for (auto [w, h] : {std::pair{320, 480}, {480, 320}, {960, 640}, {768, 1024}, {1024, 768}}) {
        stage->setStageSize(w, h);
        EXPECT_LE(browser->listTop() + browser->listHeight(), h) << w << "x" << h;
        EXPECT_GE(browser->rowHeight(), 40) << "rows stay large enough for a finger";
    }
    key(Keyboard::SPACE);
    key(Keyboard::ENTER);
    EXPECT_EQ(selections, 1);
}

// Each case gives a stored name, the length limit passed to displayName and the exact expected
// result. The last two cases cut the name around a marker that counts as one character: limit 7
// keeps 3 characters before it and 3 after, and limit 9 keeps 4 and 4.
TEST(FileBrowserNames, OddNamesAreShownSafely) {
    struct Case {
        std::string stored;
        std::size_t max;
        std::string shown;
    } cases[] = {
        {"Grüße.mp3", 40, "Grüße.mp3"},
        {"Gr\xFC\xDF" "e.mp3", 40, "Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e.mp3"},
        {"line\nbreak", 40, "line\xEF\xBF\xBD" "break"},
        {"\xED\xA0\x80.mp3", 40, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.mp3"},
        {"abcdefghij.mp3", 7, "abc\xE2\x80\xA6mp3"},
        {std::string(251, 'x') + ".mp3", 9, "xxxx\xE2\x80\xA6.mp3"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileBrowser::displayName(c.stored, c.max), c.shown) << c.stored;
}

// Both notices are shown at time 0, so both are gone after DURATION_MS. The toast then leaves the
// stage.
TEST(ToastTest, NoticesStackAndGoAfterAWhile) {
    EventLoop loop{EventLoop::ClockKind::Manual};
    auto stage = make<Stage>(320, 480);
    Toast::show("ohne Toast");  // no device toast: nothing happens
    auto toast = Toast::install(*stage);
    Toast::show("eins");
    Toast::show("zwei");
    EXPECT_EQ(toast->parent(), stage.get());
    EXPECT_EQ(toast->lines(), (std::vector<std::string>{"eins", "zwei"}));
    // A hit test at a point inside the toast's stage still finds the stage itself.
    EXPECT_EQ(stage->hitTarget(160, 400), stage.get()) << "a toast takes no touch";
    loop.advance(Toast::DURATION_MS);
    EXPECT_EQ(toast->parent(), nullptr);
    EXPECT_TRUE(toast->lines().empty());
}

}  // namespace
