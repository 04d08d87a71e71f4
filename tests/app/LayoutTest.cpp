// Every page at every stage size a phone or a desktop gives it: each control lies on the stage,
// no control lies under another or over the lamp, and no label is covered or cut.
#include "app/ListPageFixture.h"

#include "assets/Dislike.h"
#include "assets/Like.h"
#include "assets/RotateImageLeft.h"
#include "assets/RotateImageRight.h"
#include "assets/SettingIcon.h"
#include "assets/SongVotingHeadline.h"
#include "assets/SoundboardHeadline.h"
#include "assets/TwitterBubble.h"
#include "assets/TwitterHeadline.h"
#include "cam/BrasqCamSelection.h"
#include "livefeed/LiveFeed.h"
#include "livefeed/LiveFeedInput.h"
#include "menu/BrasqIcon.h"
#include "menu/ServerConnectionIndicator.h"
#include "menu/TavolexMenu.h"
#include "platform/camera/CameraScreen.h"
#include "platform/camera/CameraUI.h"
#include "platform/camera/sources/PatternCamera.h"
#include "platform/device/FileBrowser.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFieldType.h"
#include "songrequest/SongRequester.h"
#include "server/TavoserveConstants.h"
#include "soundboard/SoundBoard.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <typeinfo>
#include <sstream>
#include <vector>

using platform::DisplayObject;
using platform::Rectangle;

namespace {

// Anti-aliased edges may reach a fraction of a pixel past a neighbour or the stage's edge.
constexpr double kTolerance = 1;

class LayoutTest;

// How a person reaches a page: one line per page in kPages below.
struct PageRoute {
    const char* name;
    std::function<void(LayoutTest&)> open;
};

struct StageSize {
    int width, height;
};

void PrintTo(const PageRoute& r, std::ostream* os) { *os << r.name; }
void PrintTo(const StageSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }

const StageSize kSizes[] = {{640, 960}, {320, 480}, {480, 320}, {960, 640}, {768, 1024}, {1024, 768}};

class LayoutTest : public ListPageFixture, public ::testing::WithParamInterface<std::tuple<PageRoute, StageSize>> {
public:
    // A later start (a name is stored), past init, with the server answering.
    void startNamed() {
        storeUserName("Gustav");
        startSized();
        serverPresent();
    }
    void startSized() {
        const StageSize size = std::get<1>(GetParam());
        startAndInit(size.width, size.height);
        settle();
    }
    void serverPresent() {
        Main::CONNECTED = true;
        main->menu()->setServerConnected(true);
    }
    // Pages the menu to icon `index` with swipes to the left, then taps it to open `page`.
    void tapIcon(std::size_t index, const std::shared_ptr<BasicBrasqItem>& page) {
        const double w = stage->stageWidth(), y = stage->stageHeight() * 0.5;
        for (std::size_t i = 0; i < index; ++i) {
            ShellFixture::swipe(w * 0.95, w * 0.05, y);
            settle();
        }
        serverPresent();  // no server answers here: the check of each second greys the icons again
        tap(*main->menu()->items().at(index));
        settle();
        if (page) {
            EXPECT_EQ(main->activePage(), page) << "the icon did not open its page";
        }
    }
    // Tweens and fades run out.
    void settle() { loop.advance(1500); }
    // The device's camera (a pattern of the phone's picture size) and its file browser, as the host installs them.
    void installDevices() {
        platform::CameraUI::install(stage.get(), std::make_shared<platform::PatternCamera>(2048, 1536));
        std::filesystem::create_directories(dir / "music/Partyhits");
        for (const char* name : {"Erstes Lied.mp3", "Zweites Lied.mp3", "Ein Lied mit einem recht langen Namen.mp3"})
            std::ofstream(dir / "music" / name) << "ID3";
        browser = platform::FileBrowser::install(*stage, dir / "music");
    }
    void TearDown() override {
        browser.reset();
        platform::CameraUI::install(nullptr, nullptr);
        ListPageFixture::TearDown();
    }
    platform::CameraScreen* cameraScreen() const {
        auto top = stage->numChildren() ? stage->getChildAt(stage->numChildren() - 1) : nullptr;
        return dynamic_cast<platform::CameraScreen*>(top.get());
    }
    std::shared_ptr<platform::FileBrowser> browser;

    struct Part {
        std::string name;
        Rectangle area;
        const DisplayObject* object;
    };
    // The controls shown: visible objects that take a tap or text, each taken whole.
    std::vector<Part> controls() const {
        std::vector<Part> found;
        const DisplayObject& screen = shownScreen();
        if (auto* preview = dynamic_cast<const BrasqCamSelection*>(&screen)) {
            // The preview takes its taps itself and tells its buttons apart by target.
            for (const DisplayObject* b : std::initializer_list<const DisplayObject*>{preview->like().get(), preview->dislike().get(), preview->toLeft().get(), preview->toRight().get()})
                if (b->visible() && b->alpha() > 0) found.push_back({describe(*b), shownArea(*b), b});
        } else if (&screen != stage.get() && takesInput(screen)) {
            // A screen that sorts its taps out itself (the file browser): it is one control, the whole of it.
            found.push_back({describe(screen), screen.getBounds(stage.get()), &screen});
        } else {
            collectControls(screen, found);
        }
        return found;
    }
    // A screen that paints the whole stage (camera, photo preview, file browser) hides everything below
    // it: only the topmost one is seen and touched.
    const DisplayObject& shownScreen() const {
        for (int i = stage->numChildren() - 1; i >= 0; --i) {
            const DisplayObject* c = stage->getChildAt(i).get();
            if (c->visible() && (dynamic_cast<const platform::CameraScreen*>(c) || dynamic_cast<const BrasqCamSelection*>(c) ||
                                 dynamic_cast<const platform::FileBrowser*>(c)))
                return *c;
        }
        return *stage;
    }
    // What must stay in sight: the lamp and the scenery's headlines.
    std::vector<Part> indicators() const {
        std::vector<Part> found;
        walk(shownScreen(), [&](const DisplayObject& d) {
            if (dynamic_cast<const ServerConnectionIndicator*>(&d) || dynamic_cast<const SongVotingHeadline*>(&d) ||
                dynamic_cast<const SoundboardHeadline*>(&d) || dynamic_cast<const TwitterHeadline*>(&d))
                found.push_back({describe(d), shownArea(d), &d});
        });
        return found;
    }
    // Labels and the objects painted after them, in paint order.
    struct Painted {
        const DisplayObject* object;
        Rectangle area;
    };
    std::vector<Painted> paintOrder() const {
        std::vector<Painted> order;
        walk(shownScreen(), [&](const DisplayObject& d) {
            if (!container(d)) order.push_back({&d, shownArea(d)});
        });
        return order;
    }
    // The stage area a label's text takes (not its box); a line longer than its box is cut there on purpose.
    static Rectangle textArea(const platform::TextField& t) {
        const double w = std::min(t.textWidth(), std::max(0.0, t.getBounds(&t).width - 4));
        return t.concatenatedMatrix().transformRect(Rectangle{2, 2, w, t.textHeight()});
    }

    static std::string describe(const DisplayObject& d) {
        std::string n = typeid(d).name();
        if (auto* t = dynamic_cast<const platform::TextField*>(&d)) n += " \"" + t->text() + "\"";
        return n;
    }

private:
    static const platform::DisplayObjectContainer* container(const DisplayObject& d) {
        auto* c = dynamic_cast<const platform::DisplayObjectContainer*>(&d);
        return c && c->numChildren() > 0 ? c : nullptr;
    }
    // Visits every shown object below `d`, parents before children, in paint order.
    // What a scroll rectangle leaves out (the pager's next screenful) is not shown.
    static void walk(const DisplayObject& d, const std::function<void(const DisplayObject&)>& visit,
                     std::optional<Rectangle> clip = std::nullopt) {
        if (!d.visible() || d.alpha() <= 0) return;
        if (clip && !overlapsAtAll(shownArea(d), *clip)) return;
        visit(d);
        if (d.scrollRect()) {
            const Rectangle own = d.getBounds(d.stage());
            clip = clip ? clip->intersection(own) : own;
        }
        if (auto* c = container(d))
            for (int i = 0; i < c->numChildren(); ++i) walk(*c->getChildAt(i), visit, clip);
    }
    static bool overlapsAtAll(const Rectangle& a, const Rectangle& b) {
        const Rectangle i = a.intersection(b);
        return i.width > 0 && i.height > 0;
    }
    // What of `d` is shown: its visible parts only (hidden menu icons wait off to the side).
    static Rectangle shownArea(const DisplayObject& d) {
        auto* c = container(d);
        if (!c) return d.getBounds(d.stage());
        Rectangle area;
        for (int i = 0; i < c->numChildren(); ++i) {
            const auto& child = *c->getChildAt(i);
            if (!child.visible()) continue;
            Rectangle a = shownArea(child);
            area = area.isEmpty() ? a : a.isEmpty() ? area : area.united(a);
        }
        return area;
    }
    static bool takesInput(const DisplayObject& d) {
        using platform::MouseEvent;
        using platform::TouchEvent;
        if (auto* t = dynamic_cast<const platform::TextField*>(&d)) return t->type() == platform::TextFieldType::INPUT;
        return d.hasEventListener(MouseEvent::CLICK) || d.hasEventListener(MouseEvent::MOUSE_DOWN) ||
               d.hasEventListener(TouchEvent::TOUCH_BEGIN);
    }
    void collectControls(const DisplayObject& d, std::vector<Part>& found) const {
        if (!d.visible() || d.alpha() <= 0) return;
        if (&d != stage.get() && takesInput(d)) {
            found.push_back({describe(d), shownArea(d), &d});
            return;
        }
        if (auto* c = container(d))
            for (int i = 0; i < c->numChildren(); ++i) collectControls(*c->getChildAt(i), found);
    }
};

// Controls built to hold another: the live feed's bubble takes a tap anywhere on it to focus the
// text input that lies on it. Only these pairs may nest, and only wholly.
bool heldBy(const DisplayObject& inner, const DisplayObject& holder) {
    return dynamic_cast<const TwitterBubble*>(&holder) && dynamic_cast<const platform::TextField*>(&inner) &&
           dynamic_cast<const LiveFeedInput*>(inner.parent());
}

bool within(const Rectangle& inner, const Rectangle& outer) {
    return inner.x >= outer.x - kTolerance && inner.y >= outer.y - kTolerance &&
           inner.x + inner.width <= outer.x + outer.width + kTolerance &&
           inner.y + inner.height <= outer.y + outer.height + kTolerance;
}

bool overlap(const Rectangle& a, const Rectangle& b) {
    Rectangle i = a.intersection(b);
    return i.width > kTolerance && i.height > kTolerance;
}

std::string text(const Rectangle& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
    return out.str();
}

std::string songs(int n) {
    std::string xml = "<songs>";
    for (int i = 1; i <= n; ++i)
        xml += "<song played=\"0\" file=\"/music/song" + std::to_string(i) + ".mp3\" songname=\"Ein ziemlich langer Titel " +
               std::to_string(i) + "\" artist=\"Die Band mit dem langen Namen " + std::to_string(i) + "\"/>";
    return xml + "</songs>";
}

std::string sounds(int n) {
    std::string xml = "<sounds>";
    for (int i = 1; i <= n; ++i) xml += "<sound file=\"Tusch_Nummer_" + std::to_string(i) + ".mp3\"/>";
    return xml + "</sounds>";
}

// The pages a person can reach; a new page is one more line.
const PageRoute kPages[] = {
    {"FirstStartSettings", [](LayoutTest& t) { t.startSized(); }},
    {"Menu", [](LayoutTest& t) { t.startNamed(); }},
    {"SettingsFromTheButton", [](LayoutTest& t) { t.startNamed(); t.tap(*t.main->settingsButton()); t.settle(); }},
    {"SongRequests", [](LayoutTest& t) { t.startNamed(); t.tapIcon(1, t.main->songRequester()); }},
    {"SongRequestsWithAList",
     [](LayoutTest& t) {
         t.startNamed();
         t.tapIcon(1, t.main->songRequester());
         t.reply(TavoserveConstants::ECHO_SONGLIST_RETURN, songs(12));
         t.settle();
     }},
    {"SoundBoard", [](LayoutTest& t) { t.startNamed(); t.tapIcon(3, t.main->soundBoard()); }},
    {"SoundBoardWithAList",
     [](LayoutTest& t) {
         t.startNamed();
         t.tapIcon(3, t.main->soundBoard());
         t.reply(TavoserveConstants::ECHO_SOUNDLIST_RETURN, sounds(13));
         t.settle();
     }},
    {"LiveFeed", [](LayoutTest& t) { t.startNamed(); t.tapIcon(4, t.main->liveFeed()); }},
    {"CameraScreen",
     [](LayoutTest& t) {
         t.startNamed();
         t.installDevices();
         t.tapIcon(0, nullptr);
         ASSERT_NE(t.cameraScreen(), nullptr) << "the camera icon showed no camera screen";
     }},
    {"PhotoPreview",
     [](LayoutTest& t) {
         t.startNamed();
         t.installDevices();
         t.tapIcon(0, nullptr);
         ASSERT_NE(t.cameraScreen(), nullptr) << "the camera icon showed no camera screen";
         t.cameraScreen()->shoot();
         t.loop.advance(0);
         t.loop.advance(0);
         t.loop.advance(4500);  // accept and reject grow in after three seconds
         bool preview = false;
         for (int i = 0; i < t.stage->numChildren(); ++i)
             preview |= dynamic_cast<BrasqCamSelection*>(t.stage->getChildAt(i).get()) != nullptr;
         ASSERT_TRUE(preview) << "the photo shows no preview";
     }},
    {"FileBrowser",
     [](LayoutTest& t) {
         t.startNamed();
         t.installDevices();
         t.tapIcon(2, nullptr);
         ASSERT_TRUE(t.browser->isOpen()) << "the music icon opened no file browser";
     }},
};

TEST_P(LayoutTest, ControlsLieOnTheStageApartAndLeaveLampHeadlinesAndLabelsInSight) {
    std::get<0>(GetParam()).open(*this);
    const Rectangle onStage{-kTolerance, -kTolerance, stage->stageWidth() + 2 * kTolerance,
                            stage->stageHeight() + 2 * kTolerance};
    auto inside = [&](const Rectangle& r) { return r.intersection(onStage) == r; };

    const auto shown = controls();
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(inside(shown[i].area)) << shown[i].name << " at " << text(shown[i].area) << " is off the stage";
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const auto& a = shown[i];
            const auto& b = shown[j];
            if ((heldBy(*a.object, *b.object) && within(a.area, b.area)) ||
                (heldBy(*b.object, *a.object) && within(b.area, a.area)))
                continue;
            EXPECT_FALSE(overlap(a.area, b.area))
                << a.name << " at " << text(a.area) << " and " << b.name << " at " << text(b.area) << " overlap";
        }
        for (const auto& sign : indicators())
            EXPECT_FALSE(overlap(shown[i].area, sign.area))
                << shown[i].name << " at " << text(shown[i].area) << " covers " << sign.name << " at " << text(sign.area);
    }

    // A label is cut when anything painted after it lies on its text.
    const auto order = paintOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto* label = dynamic_cast<const platform::TextField*>(order[i].object);
        if (!label || label->text().empty()) continue;
        const Rectangle words = textArea(*label);
        EXPECT_TRUE(inside(words)) << describe(*label) << " at " << text(words) << " runs off the stage";
        for (std::size_t j = i + 1; j < order.size(); ++j)
            EXPECT_FALSE(overlap(words, order[j].area))
                << describe(*label) << " at " << text(words) << " is cut by " << describe(*order[j].object) << " at "
                << text(order[j].area);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPageAtEverySize, LayoutTest, ::testing::Combine(::testing::ValuesIn(kPages), ::testing::ValuesIn(kSizes)),
                         [](const auto& info) {
                             const StageSize s = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" + std::to_string(s.width) + "x" +
                                    std::to_string(s.height);
                         });

}  // namespace
