/*
 * Drives the live feed page through the shell. Each test stores a user, starts at a chosen stage
 * size, turns the menu to its fifth icon and taps it, and can first write a configuration whose
 * relay refuses every post. The tests tap the bubble to focus the input, type through the input
 * driver, and tap send or back. They then read the character counter, the focused object, the
 * active page and the toast's lines. Layout tests check the bubble, the back button and the send
 * button against the stage at several sizes.
 */
#include "ShellFixture.h"

#include "assets/MenuPrev.h"
#include "assets/TwitterBubble.h"
#include "assets/TwitterSend.h"
#include "livefeed/LiveFeed.h"
#include "livefeed/LiveFeedInput.h"
#include "menu/TavolexMenu.h"
#include "platform/device/Toast.h"
#include "platform/text/TextField.h"

#include <string>
#include <vector>

using platform::Rectangle;

namespace {

// True when r lies within outer, with each edge allowed 0.5 px beyond it, so that fractional
// bounds from scaling do not fail the check.
bool inside(const Rectangle& r, const Rectangle& outer) {
    constexpr double e = 0.5;
    return r.x >= outer.x - e && r.y >= outer.y - e && r.x + r.width <= outer.x + outer.width + e &&
           r.y + r.height <= outer.y + outer.height + e;
}

class LiveFeedTest : public ShellFixture {
protected:
    // The page shown from its menu icon, the fifth; with a relay that refuses every post
    // when `relay` is set (no post is awaited, so none needs to arrive).
    void showFeed(int width = 640, int height = 960, bool relay = true) {
        // Without this file no relay is set up, which is the case the test without a relay relies
        // on to get its notice.
        if (relay)
            platform::Configuration::setFile(dir.write("tavolex.conf", "[relay]\nurl = \"http://127.0.0.1:9\"\n"
                                                                       "allow_plain_http = true\n"
                                                                       "consumer_key = \"k\"\n"));
        storeUserName("Zoe");
        startAndInit(width, height);
        // The toast is installed on this run's stage so that notices can be read back through
        // lines().
        toast = platform::Toast::install(*stage);
        // Four swipes from 90% to 20% of the width, each given 500 ms to settle, turn the menu
        // from the first icon to the fifth, index 4.
        for (int i = 0; i < 4; ++i) {
            swipe(width * 0.9, width * 0.2, height / 2.0);
            loop.advance(500);
        }
        Rectangle b = main->menu()->items()[4]->getBounds(stage.get());
        // The tap lands a tenth of the way down the icon, off its greyed overlay. ASSERT_EQ here
        // returns only from this helper, so the calling test goes on after a failure.
        tapAt(b.x + b.width / 2, b.y + b.height * 0.1);
        ASSERT_EQ(main->activePage(), main->liveFeed());
        loop.advance(1000);
    }
    void TearDown() override {
        // The toast is released first, while the stage it was installed on still exists.
        toast.reset();
        ShellFixture::TearDown();
    }
    LiveFeed& feed() { return *main->liveFeed(); }
    LiveFeedInput& field() { return *feed().input(); }
    std::string counter() { return field().counter()->text(); }
    void tapBubbleText() {
        Rectangle b = feed().bubble()->getBounds(stage.get());
        tapAt(b.x + b.width * 0.5, b.y + b.height * 0.3);
    }
    void tapSend() { tap(*feed().sendButton()); }
    void type(const std::string& text) { input->text(text); }

    std::shared_ptr<platform::Toast> toast;
};

TEST_F(LiveFeedTest, PlaceholderCountsThenClearsOnATapOnTheBubble) {
    showFeed();
    ASSERT_TRUE(feed().sendButton()) << "the bubble's send child is a TwitterSend";
    EXPECT_EQ(field().text(), "FASS MICH AN <3 !!!");
    // 92 is 111 minus the 19 characters of the placeholder; the field takes at most 111.
    EXPECT_EQ(counter(), "92");
    tapBubbleText();
    EXPECT_EQ(stage->focus(), field().textfield().get());
    EXPECT_EQ(field().text(), "");
    // The first tap clears the placeholder, so all 111 characters are free.
    EXPECT_EQ(counter(), "111");
    type("Grüße");
    // Grüße has five characters, leaving 106, though its UTF-8 form has more bytes.
    EXPECT_EQ(counter(), "106") << "characters are counted, not bytes";
    tapBubbleText();
    EXPECT_EQ(field().text(), "Grüße") << "a second tap keeps the text";
    type(std::string(200, 'x'));
    // The 200 characters are cut at the field's limit of 111, so the counter reaches zero.
    EXPECT_EQ(counter(), "0");
    EXPECT_EQ(field().textfield()->length(), 111);
}

TEST_F(LiveFeedTest, ShortTextsAndThePlaceholderAreNotSent) {
    showFeed();
    tapSend();  // the untouched placeholder
    EXPECT_EQ(main->activePage(), main->liveFeed());
    tapBubbleText();
    type("Grüße");  // five characters, more bytes
    tapSend();
    EXPECT_EQ(main->activePage(), main->liveFeed());
    EXPECT_EQ(field().text(), "Grüße");
    // The refused send leaves the keyboard with the text: typing goes on.
    EXPECT_EQ(stage->focus(), field().textfield().get());
    type("!");
    EXPECT_EQ(field().text(), "Grüße!");
    // Only the send button keeps it: a tap beside the bubble still takes the focus away.
    tapAt(stage->stageWidth() * 0.75, stage->stageHeight() - 20);
    EXPECT_EQ(stage->focus(), nullptr);
    // Setting the placeholder by code, even after another text, is refused on send just like the
    // untouched one.
    field().setText("Grüße");
    field().setText(LiveFeedInput::DEFAULT);
    tapSend();
    EXPECT_EQ(main->activePage(), main->liveFeed());
}

TEST_F(LiveFeedTest, ASentTextClearsAndReturnsToTheMenuAndTheNextVisitShowsThePlaceholder) {
    showFeed();
    tapBubbleText();
    type("Hallo!");
    tapSend();
    EXPECT_EQ(main->activePage(), main->menu());
    EXPECT_EQ(field().text(), "");
    // A post that goes through shows no notice.
    EXPECT_TRUE(toast->lines().empty());
    // Back to the feed: the icon is still the menu's current one.
    Rectangle b = main->menu()->items()[4]->getBounds(stage.get());
    tapAt(b.x + b.width / 2, b.y + b.height * 0.1);
    // The cleared text brings the placeholder back, with its count of 92.
    EXPECT_EQ(field().text(), "FASS MICH AN <3 !!!");
    EXPECT_EQ(counter(), "92");
}

TEST_F(LiveFeedTest, WithoutARelayTheTextStaysAndANoticeSaysWhy) {
    showFeed(640, 960, false);
    tapBubbleText();
    type("Hallo Party");
    tapSend();
    EXPECT_EQ(main->activePage(), main->liveFeed());
    EXPECT_EQ(field().text(), "Hallo Party");
    // The notice is the toast's only line, and the typed text stays for a later try.
    EXPECT_EQ(toast->lines(), std::vector<std::string>{"Kein Relay eingerichtet: der Text wurde nicht gesendet."});
}

TEST_F(LiveFeedTest, TheBackButtonLeavesWithoutSending) {
    showFeed();
    tapBubbleText();
    type("Hallo Party");
    // Leaving by the back button posts nothing and returns to the menu.
    tap(*feed().exitButton());
    EXPECT_EQ(main->activePage(), main->menu());
}

TEST_F(LiveFeedTest, LayoutAtThePhoneSize) {
    showFeed();
    const auto& bubble = *feed().bubble();
    // At 640 px the bubble spans 610 px from x 15, and its height scales by the same factor as its
    // width.
    EXPECT_NEAR(bubble.width(), 610, 1e-6);
    EXPECT_NEAR(bubble.scaleY(), bubble.scaleX(), 1e-12);
    EXPECT_EQ(bubble.x(), 15);
    EXPECT_EQ(bubble.y(), 110);
    const auto& back = *feed().exitButton();
    EXPECT_EQ(back.x(), 10);
    // The back button rests 80 px above the bottom of the 960 px stage.
    EXPECT_NEAR(back.y(), 960 - back.height() - 80, 1e-9);
    double s = bubble.scaleX();
    // The input's anchor and the counter sit at fixed offsets in the bubble's unscaled
    // coordinates. Each offset is multiplied by the bubble's scale s and added to its position
    // (15, 110).
    EXPECT_NEAR(field().baseX(), 15 + 283.15 * s, 1e-9);
    EXPECT_NEAR(field().baseY(), 110 + 197.5 * s, 1e-9);
    EXPECT_NEAR(field().countX(), 15 + 458.95 * s, 1e-9);
    EXPECT_NEAR(field().countY(), 110 + 32.0 * s, 1e-9);
}

TEST_F(LiveFeedTest, EveryStageKeepsTheControlsOnItApartAndTheTextInTheBubble) {
    // Portrait and landscape sizes, from the smallest phone to tablets.
    for (auto [w, h] : {std::pair{640, 960}, {320, 480}, {480, 320}, {960, 640}, {768, 1024}, {1024, 768}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        showFeed(w, h);
        Rectangle stageRect{0, 0, double(w), double(h)};
        Rectangle bubble = feed().bubble()->getBounds(stage.get());
        Rectangle back = feed().exitButton()->getBounds(stage.get());
        Rectangle send = feed().sendButton()->getBounds(stage.get());
        for (const Rectangle& r : {bubble, back, send}) EXPECT_TRUE(inside(r, stageRect));
        // Only the bubble and the back button are checked for overlap; the send button only has to
        // lie on the stage.
        EXPECT_TRUE(bubble.intersection(back).isEmpty());
        tapBubbleText();
        // 111 W's fill the field to its limit with wide characters, the hardest text to keep
        // inside the bubble.
        type(std::string(111, 'W'));
        Rectangle text = field().textfield()->getBounds(stage.get());
        // The bubble's first child is taken as its body, and the text must stay within it
        // vertically.
        Rectangle body = feed().bubble()->getChildAt(0)->getBounds(stage.get());
        EXPECT_GE(text.y, body.y);
        EXPECT_LE(text.y + text.height, body.y + body.height);
        // Each size needs a fresh start, so the shell is stopped before the next showFeed.
        stop();
    }
}

}  // namespace
