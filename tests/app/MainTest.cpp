/*
 * Checks the shell's top-level behaviour: the delayed start-up, the first page chosen by whether a
 * user name is stored, and the menu's icons per platform. It also covers page switches from menu
 * taps, the settings button and show-menu events, late list replies, the animated layout after a
 * resize, the wait picture, device keys, exit handling and keep-awake on activation. The fixture's
 * helpers turn menu pages, name the pages that are children of Main and the active page, and read
 * the server lamp and the visible scenery. Most tests loop over a table of cases, starting the
 * shell for each case and stopping it at the end.
 */
#include "Decorations.h"
#include "ShellFixture.h"
#include "assets/BrasqIcon_Camera.h"
#include "assets/BrasqIcon_Music.h"
#include "assets/BrasqIcon_Request.h"
#include "assets/BrasqIcon_Sounds.h"
#include "assets/BrasqIcon_Twitter.h"
#include "assets/MenuPrev.h"
#include "assets/ServerOn.h"
#include "assets/SettingIcon.h"
#include "data/events/TavolexEvent.h"
#include "livefeed/LiveFeed.h"
#include "menu/ServerConnectionIndicator.h"
#include "menu/TavolexMenu.h"
#include "platform/app/NativeApplication.h"
#include "platform/display/Bitmap.h"
#include "platform/events/Keyboard.h"
#include "platform/xml/XMLDocument.h"
#include "settings/InputLine.h"
#include "settings/Settings.h"
#include "songrequest/SongRequester.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"
#include "soundboard/SoundBoard.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <typeinfo>

using namespace platform;

namespace {

class MainTest : public ShellFixture {
public:
    // The menu pages forward `steps` times; each turn settles in 0.5 s.
    void pageForward(int steps) {
        // Each swipe turns one menu page, and 500 ms lets the turn settle before the next one.
        for (int i = 0; i < steps; ++i) {
            swipe(300, 100);
            loop.advance(500);
        }
    }

    // The pages of the shell that are children of Main, bottom to top.
    std::string shownPages() const {
        std::string out;
        // Only the five known pages get a name, and the background, lamp and settings button are
        // skipped. A page that is active but not yet added therefore yields an empty string.
        auto name = [this](const DisplayObject* d) -> const char* {
            if (d == main->menu().get()) return "menu";
            if (d == main->settingsPage().get()) return "settings";
            if (d == main->liveFeed().get()) return "feed";
            if (d == main->songRequester().get()) return "songs";
            if (d == main->soundBoard().get()) return "sounds";
            return nullptr;
        };
        for (const auto& c : main->children())
            if (const char* n = name(c.get())) out += out.empty() ? n : std::string(" ") + n;
        return out;
    }

    std::string activeName() const {
        const BasicBrasqItem* a = main->activePage().get();
        if (a == main->menu().get()) return "menu";
        if (a == main->settingsPage().get()) return "settings";
        if (a == main->liveFeed().get()) return "feed";
        if (a == main->songRequester().get()) return "songs";
        if (a == main->soundBoard().get()) return "sounds";
        // "other" marks an active page outside the five pages, and "none" marks no active page at
        // all.
        return a ? "other" : "none";
    }

    // The lamp counts as lit when its ServerOn child is visible.
    bool lampLit() const { return childOfType<ServerOn>(*main->serverLamp())->visible(); }

    std::string scenery() const { return visibleDecorations(*main->background()); }
};

TEST_F(MainTest, StartUpShowsNothingFor500MsThenSceneryLampButtonAndFirstPage) {
    struct Case {
        const char* name;
        const char* storedName;  // none: first start
        const char* page;
        const char* scenery;
    };
    const Case cases[] = {
        {"first start", nullptr, "settings", "pen"},
        {"later start", "Anna", "menu", "sun pen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No stored name means a first start, which opens the settings page with only the pen
        // scenery.
        if (c.storedName) storeUserName(c.storedName);
        start();
        // At 499 ms nothing is built into Main, the stage holds one child and no peer-group client
        // exists; one more millisecond runs the start-up step.
        loop.advance(499);
        EXPECT_EQ(main->numChildren(), 0);
        EXPECT_EQ(stage->numChildren(), 1);
        EXPECT_FALSE(Main::P2P);

        loop.advance(1);
        // Background, lamp and settings button come first, and the single page is the fourth
        // child.
        ASSERT_EQ(main->numChildren(), 4);
        EXPECT_EQ(main->getChildAt(0), main->background());
        EXPECT_EQ(main->getChildAt(1), main->serverLamp());
        EXPECT_EQ(main->getChildAt(2), main->settingsButton());
        EXPECT_EQ(shownPages(), c.page);
        EXPECT_EQ(activeName(), c.page);
        EXPECT_FALSE(lampLit());
        EXPECT_EQ(scenery(), c.scenery);
        EXPECT_TRUE(Main::P2P);
        stop();
        // Removing the stored settings lets the next case choose for itself whether a name is
        // stored.
        std::filesystem::remove(dir / UserSettings::FILE_NAME);
    }
}

TEST_F(MainTest, FirstStartOffersTheDefaultNameWithoutSaveButton) {
    startAndInit();
    const auto& page = *main->settingsPage();
    // On a first start the name line offers the default name and the save button stays hidden.
    EXPECT_EQ(page.usernameLine()->text(), "PXR Brasqer");
    EXPECT_FALSE(page.saveButton()->visible());
}

TEST_F(MainTest, MenuHoldsFiveIconsOrFourOnAnIphoneAndOnlyServerFreeOnesStartActive) {
    struct Case {
        const char* os;
        std::vector<const std::type_info*> icons;
    };
    const Case cases[] = {
        {"Linux 6.1", {&typeid(BrasqIcon_Camera), &typeid(BrasqIcon_Request), &typeid(BrasqIcon_Music),
                       &typeid(BrasqIcon_Sounds), &typeid(BrasqIcon_Twitter)}},
        {"iPhone OS 6.1", {&typeid(BrasqIcon_Camera), &typeid(BrasqIcon_Request), &typeid(BrasqIcon_Sounds),
                           &typeid(BrasqIcon_Twitter)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        storeUserName("Anna");
        // The platform string passed at start decides the icon set, and the iPhone set has no
        // music icon.
        startAndInit(320, 480, c.os);
        const auto& items = main->menu()->items();
        ASSERT_EQ(items.size(), c.icons.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const DisplayObject& icon = *items[i];
            EXPECT_EQ(typeid(icon), *c.icons[i]) << i;
            // Only the camera and live feed icons start active; the other icons wait for the
            // server.
            bool serverFree = dynamic_cast<const BrasqIcon_Camera*>(&icon) || dynamic_cast<const BrasqIcon_Twitter*>(&icon);
            EXPECT_EQ(dynamic_cast<const BrasqIcon&>(icon).active(), serverFree) << i;
        }
        stop();
    }
}

// Every switch the user can make from the menu, with the server absent or present.
TEST_F(MainTest, MenuTapsSwitchPagesAndScenery) {
    struct Case {
        const char* name;
        int icon;         // index in the menu: camera, request, upload, sounds, live feed
        bool iconsActive;  // what the lamp's last answer made of the server-dependent icons
        bool connected;
        const char* shown;
        const char* active;
        const char* scenery;
    };
    const Case cases[] = {
        {"camera", 0, false, false, "menu", "menu", "sun pen"},
        {"request, greyed", 1, false, false, "menu", "menu", "sun pen"},
        {"request, active icon, no answer yet", 1, true, false, "menu", "menu", "sun pen"},
        {"request, server present", 1, true, true, "", "songs", "songs songHeadline"},
        {"upload, greyed", 2, false, false, "menu", "menu", "sun pen"},
        {"upload, active", 2, true, true, "menu", "menu", "sun pen"},
        {"sounds, greyed", 3, false, false, "menu", "menu", "sun pen"},
        {"sounds, active", 3, true, true, "", "sounds", "sounds soundHeadline"},
        {"live feed", 4, false, false, "feed", "feed", "bird outhouse feedHeadline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeUserName("Anna");
        startAndInit();
        // The menu has to be turned to the icon's page before that icon can be hit.
        pageForward(c.icon);
        const auto& icon = dynamic_cast<BrasqIcon&>(*main->menu()->items()[c.icon]);
        // The icons' greyed state and Main::CONNECTED are set on their own. Request and sounds
        // open a page only when both are true, while upload never leaves the menu here.
        main->menu()->setServerConnected(c.iconsActive);
        Main::CONNECTED = c.connected;
        // Off the greyed overlay, so that the tap lands on the icon itself.
        Rectangle b = icon.getBounds(stage.get());
        Point p{b.x + b.width / 2, b.y + b.height * 0.1};
        // Makes sure the tap reaches the icon itself and not its overlay or another object.
        ASSERT_EQ(stage->hitTarget(p.x, p.y), &icon);
        tapAt(p.x, p.y);
        // Songs and sounds become active at once but join the display only when their list
        // arrives, so no page is shown.
        EXPECT_EQ(shownPages(), c.shown);
        EXPECT_EQ(activeName(), c.active);
        EXPECT_EQ(scenery(), c.scenery);
        stop();
    }
}

// Switches away from a page that is active but not on the display (its list never came)
// and the other switches that the settings button and "showMainMenu" make.
TEST_F(MainTest, SwitchesEndWithTheChosenPageShownAndActive) {
    struct Case {
        const char* name;
        std::function<void(MainTest&)> steps;
        const char* shown;
        const char* active;
        const char* scenery;
    };
    auto settingsButton = [](MainTest& t) { t.tap(*t.main->settingsButton()); };
    // As a page on the display sends it, bubbling up to Main.
    auto showMenu = [](MainTest& t) {
        TavolexEvent e(TavolexEvent::SHOW_MENU);
        t.main->dispatchEvent(e);
    };
    // requestExit runs with a handler that ignores the status. The handler is cleared afterwards,
    // so later exit requests find none set.
    auto exitApplication = [](MainTest&) {
        nativeApplication().setExitHandler([](int) {});
        nativeApplication().requestExit(0);
        nativeApplication().setExitHandler(nullptr);
    };
    // Opens the sounds page without any list reply, leaving it active but off the display.
    auto soundsWithoutList = [](MainTest& t) {
        t.pageForward(3);
        t.main->menu()->setServerConnected(true);
        Main::CONNECTED = true;
        t.tap(*t.main->menu()->items()[3]);
    };
    const Case cases[] = {
        {"settings button from the menu", settingsButton, "settings", "settings", "pen"},
        {"settings button twice", [&](MainTest& t) { settingsButton(t); settingsButton(t); }, "settings", "settings", "pen"},
        {"settings button over a page without its list",
         [&](MainTest& t) { soundsWithoutList(t); settingsButton(t); }, "settings", "settings", "pen"},
        {"menu over a page without its list", [&](MainTest& t) { soundsWithoutList(t); showMenu(t); }, "menu", "menu", "sun pen"},
        {"exit over a page without its list", [&](MainTest& t) { soundsWithoutList(t); exitApplication(t); }, "menu", "menu", "sun pen"},
        {"menu twice", [&](MainTest& t) { showMenu(t); showMenu(t); }, "menu", "menu", "sun pen"},
        {"save button back to the menu",
         [&](MainTest& t) {
             // Leaving settings by its save button leads back to the menu.
             settingsButton(t);
             t.tap(*t.main->settingsPage()->saveButton());
         },
         "menu", "menu", "sun pen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeUserName("Anna");
        startAndInit();
        c.steps(*this);
        EXPECT_EQ(shownPages(), c.shown);
        EXPECT_EQ(activeName(), c.active);
        EXPECT_EQ(scenery(), c.scenery);
        stop();
    }
}

TEST_F(MainTest, ListThatArrivesLaterGoesOnTopOfWhateverIsShown) {
    storeUserName("Anna");
    startAndInit();
    main->menu()->setServerConnected(true);
    Main::CONNECTED = true;
    pageForward(1);
    tap(*main->menu()->items()[1]);
    // The settings button is tapped after the songs page became active but before its list
    // arrived.
    tap(*main->settingsButton());
    auto reply = std::make_shared<P2PMessage>("BRASQSERVER", TavoserveConstants::ECHO_SONGLIST_RETURN,
                                              Main::USER->peeruser(), "<songs>\n  <song/>\n</songs>");
    P2PEvent e(P2PEvent::MESSAGE_RECEIVED, reply);
    Main::P2P->dispatchEvent(e);
    // The late list puts the songs page on top of settings, but the songs page does not become the
    // active page.
    EXPECT_EQ(shownPages(), "settings songs");
    EXPECT_EQ(activeName(), "settings");
}

TEST_F(MainTest, ResizeLaysOutMenuLampAndSettingsButtonIn500Ms) {
    struct Case {
        int fromW, fromH, toW, toH;
        double menuScale, menuX, menuY;
    };
    // In landscape the menu fits between the lamp's and the button's sides (99 px button, 5 px
    // gap) and the stage's height, at most at its own size, centred.
    const double side = 98.9 + 5, plateW = 672.5, plateH = 418.55;
    // With 103.9 px taken on each side, a 480 px wide stage leaves 272.2 px, so the plate scales
    // by 272.2 / 672.5, about 0.405. The 1024x768 stage fits the plate at full size. In portrait
    // the menu spans the width less 10 px on each side, 300 or 620 px, at (10, 170).
    const double small = (480 - 2 * side) / plateW;
    const Case cases[] = {
        {320, 480, 480, 320, small, (480 - plateW * small) / 2, (320 - plateH * small) / 2},
        {480, 320, 1024, 768, 1, (1024 - plateW) / 2, (768 - plateH) / 2},
        {480, 320, 320, 480, 300 / plateW, 10, 170},
        {320, 480, 640, 960, 620 / plateW, 10, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toW << "x" << c.toH);
        storeUserName("Anna");
        startAndInit(c.fromW, c.fromH);
        const auto& menu = *main->menu();
        const auto& lamp = *main->serverLamp();
        const auto& button = *main->settingsButton();
        stage->setStageSize(c.toW, c.toH);
        loop.advance(250);
        // Halfway through the 500 ms the scale must still differ from its target.
        EXPECT_GT(std::abs(menu.scaleX() - c.menuScale), 1e-3) << "still on its way";
        loop.advance(250);
        EXPECT_NEAR(menu.scaleX(), c.menuScale, 1e-9);
        EXPECT_NEAR(menu.scaleY(), c.menuScale, 1e-9);
        EXPECT_NEAR(menu.x(), c.menuX, 1e-9);
        EXPECT_NEAR(menu.y(), c.menuY, 1e-9);
        // The lamp at half size is about 55 px high; the button is 99 px square.
        EXPECT_NEAR(lamp.height(), 55, 2);
        // The lamp keeps 5 px from the left edge and 10 px from the bottom.
        EXPECT_NEAR(lamp.x(), 5, 1e-9);
        EXPECT_NEAR(lamp.y(), c.toH - lamp.height() - 10, 1e-9);
        EXPECT_NEAR(button.width(), 99, 1);
        EXPECT_NEAR(button.x(), c.toW - button.width() + 50, 1e-9);
        EXPECT_NEAR(button.y(), button.height() - 50, 1e-9);
        stop();
    }
}

TEST_F(MainTest, WaitPictureCoversTheStageUntilEndWaiting) {
    storeUserName("Anna");
    startAndInit(480, 320);
    const auto& wait = *main->waitScreen();
    TavolexEvent off(TavolexEvent::WAITING_OFF);
    // WAITING_OFF with no wait picture on the stage changes nothing.
    main->menu()->dispatchEvent(off);  // nothing to take away
    EXPECT_FALSE(wait.parent());

    for (int round = 0; round < 2; ++round) {
        // The first round is landscape and the second portrait, with the picture already shown, so
        // it must resize and stay topmost.
        stage->setStageSize(round ? 320 : 480, round ? 480 : 320);
        TavolexEvent on(TavolexEvent::WAITING_ON);
        // Sent from a menu icon, the event reaches Main as it bubbles up.
        main->menu()->items()[0]->dispatchEvent(on);
        ASSERT_EQ(wait.parent(), stage.get());
        EXPECT_EQ(stage->getChildIndex(&wait), stage->numChildren() - 1);
        EXPECT_NEAR(wait.width(), stage->stageWidth(), 1e-9);
        EXPECT_NEAR(wait.height(), stage->stageHeight(), 1e-9);
        // The picture is stretched to the stage with smoothing on.
        EXPECT_TRUE(dynamic_cast<const Bitmap&>(wait).smoothing());
    }
    main->menu()->dispatchEvent(off);
    EXPECT_FALSE(wait.parent());
}

TEST_F(MainTest, DeviceKeysArePreventedOthersPass) {
    struct Case {
        std::uint32_t key;
        bool passes;
    };
    const Case cases[] = {{Keyboard::BACK, false},   {Keyboard::SEARCH, false}, {Keyboard::HOME, false},
                          {Keyboard::MENU, false},   {Keyboard::ENTER, true},   {Keyboard::ESCAPE, true},
                          {Keyboard::HOME_KEY, true}, {Keyboard::SPACE, true}};
    storeUserName("Anna");
    start();
    // keyDown reports whether the key went through unprevented. Before the 500 ms start-up step
    // nothing handles keys, so even BACK passes.
    EXPECT_TRUE(input->keyDown(Keyboard::BACK, 0)) << "nobody listens before init";
    loop.advance(500);
    // After start-up BACK, SEARCH, HOME and MENU are prevented, while HOME_KEY and the ordinary
    // keys pass.
    for (const Case& c : cases) EXPECT_EQ(input->keyDown(c.key, 0), c.passes) << c.key;
}

TEST_F(MainTest, ExitSavesTheSettingsReturnsToTheMenuAndEndsWithStatusZero) {
    startAndInit();  // first start: the settings page is shown
    // A tap on the name field focuses it and selects the whole default name, so the typed text
    // replaces it.
    input->pointerDown(20, main->settingsPage()->usernameLine()->input()->getBounds(stage.get()).y + 10);
    input->pointerUp(20, main->settingsPage()->usernameLine()->input()->getBounds(stage.get()).y + 10);
    input->text("Ute");  // the whole default text was selected on focus
    ASSERT_EQ(main->settingsPage()->usernameLine()->text(), "Ute");
    // The save button stays hidden on a first start, even after the name has changed.
    EXPECT_FALSE(main->settingsPage()->saveButton()->visible());

    int status = -1;
    // The handler records the status it is called with.
    nativeApplication().setExitHandler([&](int code) { status = code; });
    EXPECT_TRUE(nativeApplication().requestExit(0));
    nativeApplication().setExitHandler(nullptr);
    EXPECT_EQ(status, 0);
    // On exit the shell returns to the menu and passes the new name to the peer-group client.
    EXPECT_EQ(shownPages(), "menu");
    EXPECT_EQ(activeName(), "menu");
    EXPECT_EQ(Main::P2P->userName(), "Ute");

    // The settings file must now hold the new name.
    std::ifstream in(dir / UserSettings::FILE_NAME);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Ute"), std::string::npos);
    stop();
    // A restart reads the saved name and opens at the menu.
    startAndInit();
    EXPECT_EQ(shownPages(), "menu") << "a stored name is no first start";
}

TEST_F(MainTest, ActivationKeepsTheDeviceAwakeFromTheStart) {
    // Active already when the application starts, as a window that has the focus at once.
    nativeApplication().setSystemIdleMode(SystemIdleMode::NORMAL);
    // The application is already active before start(), so start-up itself has to switch to
    // keep-awake.
    nativeApplication().setActive(true);
    start();
    EXPECT_EQ(nativeApplication().systemIdleMode(), SystemIdleMode::KEEP_AWAKE);
    stop();
    // Activated before the second start-up step.
    nativeApplication().setActive(false);
    nativeApplication().setSystemIdleMode(SystemIdleMode::NORMAL);
    // This time activation comes 100 ms in, before the 500 ms step that builds Main.
    start();
    loop.advance(100);
    nativeApplication().setActive(true);
    EXPECT_EQ(nativeApplication().systemIdleMode(), SystemIdleMode::KEEP_AWAKE);
    stop();

    startAndInit();
    // After init, each activation sets keep-awake again, and a deactivation leaves it as it is.
    nativeApplication().setActive(false);
    nativeApplication().setSystemIdleMode(SystemIdleMode::NORMAL);
    nativeApplication().setActive(true);
    EXPECT_EQ(nativeApplication().systemIdleMode(), SystemIdleMode::KEEP_AWAKE);
    nativeApplication().setActive(false);
    EXPECT_EQ(nativeApplication().systemIdleMode(), SystemIdleMode::KEEP_AWAKE);
    // Reset to normal so that later tests begin in that mode.
    nativeApplication().setSystemIdleMode(SystemIdleMode::NORMAL);
}

}  // namespace
