/*
 * These tests check the settings page. They cover when its save button is offered as the user-name
 * field changes, and what leaving the page, by the save button or by the application's exit,
 * applies to the user, the peer client and the settings file. They also cover how its controls lay
 * out on stages of three sizes. open() either lets a first start show the page by itself or
 * reaches it through the settings button after storing a name. Edits go through the fixture's
 * InputRouter to the focused text field.
 */
#include "ShellFixture.h"
#include "assets/CheckBoxBox.h"
#include "assets/CheckBoxChecked.h"
#include "assets/MenuPrev.h"
#include "assets/SettingIcon.h"
#include "assets/TextInputBackground.h"
#include "Decorations.h"
#include "platform/app/NativeApplication.h"
#include "platform/events/Keyboard.h"
#include "settings/InputLine.h"
#include "settings/Settings.h"
#include "settings/ToggleButton.h"
#include "utils/p2p/P2PClient.h"

#include <functional>

using namespace platform;

namespace {

class SettingsTest : public ShellFixture {
public:
    // The settings page shown: on a first start by itself, otherwise through its button.
    Settings& open(const char* storedName) {
        // A name stored before start means this is not a first start, so the page must be opened
        // by tapping.
        if (storedName) storeUserName(storedName);
        startAndInit();
        if (storedName) tap(*main->settingsButton());
        return *main->settingsPage();
    }

    // Tapping the field's input focuses it, and focusing selects the whole text, as the first test
    // checks.
    void focusName() { tap(*page().usernameLine()->input()); }
    // Focus elsewhere and back, which selects the whole name, then type over it.
    void retype(const char* text) {
        tapAt(1, 1);
        focusName();
        // The typed text replaces the selection made by focusing.
        input->text(text);
    }
    // Sends one key press to the focused input.
    void key(std::uint32_t code) { input->keyDown(code, 0); }
    Settings& page() { return *main->settingsPage(); }
    bool saveOffered() { return page().saveButton()->visible(); }
};

TEST_F(SettingsTest, SaveButtonIsOfferedForNamesOtherThanTheDefaultLongerThanThreeCharacters) {
    struct Step {
        std::function<void(SettingsTest&)> edit;
        const char* name;
        bool offered;
    };
    // input->text types at the caret and replaces any selection: after focusing, the first type
    // replaces the whole name and later ones append, which gives "    \t " in the blanks case.
    auto type = [](const char* text) { return [text](SettingsTest& t) { t.input->text(text); }; };
    auto retype = [](const char* text) { return [text](SettingsTest& t) { t.retype(text); }; };
    auto backspace = [](SettingsTest& t) { t.key(Keyboard::BACKSPACE); };
    // END moves the caret to the end and clears the selection, so the next typed letter appends to
    // "Bo".
    auto toEnd = [](SettingsTest& t) { t.key(Keyboard::END); };
    struct Case {
        const char* name;
        const char* storedName;
        bool offeredAtEntry;
        std::vector<Step> steps;
    };
    // After edits, four or more characters that are not the default name are offered. "X" (1) and
    // the default itself are not, while one backspace from the default ("PXR Brasqe") is. "Jör"
    // counts as three characters, so "Jörg" (four) is offered. Blanks alone never count.
    const Case cases[] = {
        {"first start", nullptr, false,
         {{type("Anna"), "Anna", true}, {retype("X"), "X", false}, {retype("PXR Brasqer"), "PXR Brasqer", false},
          {backspace, "PXR Brasqe", true}}},
        {"stored name of three characters", "Bob", true,
         {{toEnd, "Bob", true},
          {backspace, "Bo", false},
          {type("b"), "Bob", false},
          {type("s"), "Bobs", true}}},
        {"characters, not bytes", "Anna", true,
         {{type("Jör"), "Jör", false}, {type("g"), "Jörg", true}}},
        // Blank text does not survive a reload, so a name of blanks counts as none.
        {"only blanks", "Anna", true,
         {{type("    "), "    ", false}, {type("\t "), "    \t ", false}, {type("x"), "    \t x", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own shell and stops it at the end of the loop; nullptr makes it a
        // first start.
        open(c.storedName);
        EXPECT_EQ(saveOffered(), c.offeredAtEntry);
        focusName();
        const auto& field = *page().usernameLine()->input();
        EXPECT_EQ(field.selectionBeginIndex(), 0) << "focus selects the whole name";
        EXPECT_EQ(field.selectionEndIndex(), field.length());
        for (const Step& s : c.steps) {
            s.edit(*this);
            // ASSERT stops the case, so later steps never run on a text other than the expected
            // one.
            ASSERT_EQ(page().usernameLine()->text(), s.name);
            EXPECT_EQ(saveOffered(), s.offered) << s.name;
        }
        stop();
    }
}

TEST_F(SettingsTest, LeavingTheStageStoresWhatThePageHolds) {
    struct Case {
        const char* name;
        int toggleTaps;
        const char* typed;
        bool bySaveButton;  // otherwise the application exits while the page is shown
        bool keepImages;
        const char* nextStart;  // the name the settings file gives the next start
    };
    const Case cases[] = {
        {"save button, toggle flipped", 1, "Anna", true, true, "Anna"},
        {"save button, toggle flipped back", 2, "Bernd", true, false, "Bernd"},
        {"exit with the save button hidden", 0, "Al", false, false, "Al"},
        // The file reads an empty name as none: the next start asks for a name again.
        {"exit with an empty name", 1, "", false, true, "PXR Brasqer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(nullptr);
        ASSERT_FALSE(page().saveImages()->checked()) << "from the settings: photos are not kept";
        // The toggle starts unchecked: one tap keeps photos, and two taps bring it back to false.
        for (int i = 0; i < c.toggleTaps; ++i) tap(*page().saveImages());
        focusName();
        if (*c.typed) input->text(c.typed);
        else key(Keyboard::BACKSPACE);
        // Edits stay on the page until it is left; the user keeps the default name meanwhile.
        EXPECT_EQ(Main::USER->username(), UserSettings::DEFAULT) << "nothing applied while shown";
        if (c.bySaveButton) {
            tap(*page().saveButton());
        } else {
            nativeApplication().setExitHandler([](int) {});
            nativeApplication().requestExit(0);
            nativeApplication().setExitHandler(nullptr);
        }
        EXPECT_FALSE(page().parent());
        // Leaving applies the typed name to the user and the peer client even when it is empty or
        // only two characters.
        EXPECT_EQ(Main::USER->username(), c.typed);
        EXPECT_EQ(Main::USER->keepImages(), c.keepImages);
        EXPECT_EQ(Main::P2P->userName(), c.typed);
        // A fresh UserSettings reads the file as written, which is what the next start would see.
        UserSettings stored;
        EXPECT_EQ(stored.username(), c.nextStart);
        EXPECT_EQ(stored.keepImages(), c.keepImages);
        stop();
        // Removing the file makes the next case's open(nullptr) a first start again.
        std::filesystem::remove(dir / UserSettings::FILE_NAME);
    }
}

TEST_F(SettingsTest, ControlsFollowTheStageSizeAndTheSaveButtonStaysOnTheStageClearOfTheLamp) {
    open("Anna");
    const double kMargin = 5;
    // Three stages: the 640 × 960 size drawn without scaling, a smaller portrait and a landscape
    // one.
    for (const auto& [W, H] : {std::pair{640, 960}, std::pair{320, 480}, std::pair{480, 320}}) {
        SCOPED_TRACE(testing::Message() << W << "x" << H);
        stage->setStageSize(W, H);
        // Each size is checked after 600 ms of clock time.
        loop.advance(600);
        const InputLine& line = *page().usernameLine();
        const ToggleButton& toggle = *page().saveImages();
        const DisplayObject& save = *page().saveButton();
        // The name line sits at 30 % of the stage in every case (in landscape the page is drawn smaller).
        EXPECT_NEAR(line.getBounds(stage.get()).y, 0.3 * H - 33 * page().scaleY(), 1e-6);
        // The background is 5 px in from each side: 310 px on a 320 px stage.
        EXPECT_NEAR(childOfType<TextInputBackground>(line)->width(), W - 10, 1e-6);
        EXPECT_NEAR(line.input()->width(), W - 10 - 40, 1e-6);
        auto box = childOfType<CheckBoxBox>(toggle);
        // The box's right edge stays 15 px from the stage's right edge.
        EXPECT_NEAR(box->x(), W - box->width() - 15, 1e-6);
        EXPECT_EQ(childOfType<CheckBoxChecked>(toggle)->x(), box->x());
        // The toggle sits 5 px below the name line.
        EXPECT_NEAR(toggle.y(), line.y() + line.height() + 5, 1e-9);
        for (const DisplayObject* control : {static_cast<const DisplayObject*>(&line),
                                             static_cast<const DisplayObject*>(&toggle)})
            EXPECT_EQ(control->x(), 5);
        const Rectangle button = save.getBounds(stage.get()), lamp = main->lampArea();
        if (W == 640) {
            // The phone's own screen: every value as drawn for it.
            EXPECT_EQ(page().scaleX(), 1);
            // 0.3 × 960 = 288, unscaled.
            EXPECT_EQ(line.y(), 0.3 * H);
            EXPECT_NEAR(save.y(), toggle.y() + toggle.height() + 55, 1e-9);
            EXPECT_EQ(save.x(), 5);
        } else if (W < H) {
            // Too low for the gap of 55: the button moves up to the edge, and right of the lamp.
            EXPECT_EQ(page().scaleX(), 1);
            // Only 320 × 480 takes this branch here: the button's bottom is at 475 px.
            EXPECT_NEAR(button.bottom(), H - kMargin, 1e-6);
            EXPECT_NEAR(button.x, lamp.right() + kMargin, 1e-6);
        } else {
            // Landscape: the page is drawn smaller until the column, gaps kept, fits the height.
            EXPECT_LT(page().scaleX(), 1);
            EXPECT_EQ(page().scaleX(), page().scaleY());
            EXPECT_NEAR(save.y(), toggle.y() + toggle.height() + 55, 1e-9);
            EXPECT_NEAR(button.bottom(), H - kMargin, 1e-6);
            EXPECT_NEAR(button.x, lamp.right() + kMargin, 1e-6);
        }
        // In every case the button lies below the toggle and does not touch the lamp.
        EXPECT_GE(button.y, toggle.getBounds(stage.get()).bottom());
        EXPECT_TRUE(button.intersection(lamp).isEmpty());
    }
}

}  // namespace
