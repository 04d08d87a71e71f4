// Every page at every stage size a phone or a desktop gives it: each control lies on the stage,
// no control lies under another or over the lamp, and no label is covered or cut.
#include "app/ShellFixture.h"

#include "assets/SettingIcon.h"
#include "assets/SongVotingHeadline.h"
#include "assets/SoundboardHeadline.h"
#include "assets/TwitterHeadline.h"
#include "livefeed/LiveFeed.h"
#include "menu/BrasqIcon.h"
#include "menu/ServerConnectionIndicator.h"
#include "menu/TavolexMenu.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFieldType.h"
#include "songrequest/SongRequester.h"
#include "soundboard/SoundBoard.h"

#include <functional>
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

class LayoutTest : public ShellFixture, public ::testing::WithParamInterface<std::tuple<PageRoute, StageSize>> {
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
            swipe(w * 0.95, w * 0.05, y);
            settle();
        }
        serverPresent();  // no server answers here: the check of each second greys the icons again
        tap(*main->menu()->items().at(index));
        settle();
        EXPECT_EQ(main->activePage(), page) << "the icon did not open its page";
    }
    // Tweens and fades run out.
    void settle() { loop.advance(1500); }

    struct Part {
        std::string name;
        Rectangle area;
    };
    // The controls shown: visible objects that take a tap or text, each taken whole.
    std::vector<Part> controls() const {
        std::vector<Part> found;
        collectControls(*stage, found);
        return found;
    }
    // What must stay in sight: the lamp and the scenery's headlines.
    std::vector<Part> indicators() const {
        std::vector<Part> found;
        walk(*stage, [&](const DisplayObject& d) {
            if (dynamic_cast<const ServerConnectionIndicator*>(&d) || dynamic_cast<const SongVotingHeadline*>(&d) ||
                dynamic_cast<const SoundboardHeadline*>(&d) || dynamic_cast<const TwitterHeadline*>(&d))
                found.push_back({describe(d), shownArea(d)});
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
        walk(*stage, [&](const DisplayObject& d) {
            if (!container(d)) order.push_back({&d, shownArea(d)});
        });
        return order;
    }
    // The stage area a label's text takes (not its box).
    static Rectangle textArea(const platform::TextField& t) {
        return t.concatenatedMatrix().transformRect(Rectangle{2, 2, t.textWidth(), t.textHeight()});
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
    static void walk(const DisplayObject& d, const std::function<void(const DisplayObject&)>& visit) {
        if (!d.visible() || d.alpha() <= 0) return;
        visit(d);
        if (auto* c = container(d))
            for (int i = 0; i < c->numChildren(); ++i) walk(*c->getChildAt(i), visit);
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
            found.push_back({describe(d), shownArea(d)});
            return;
        }
        if (auto* c = container(d))
            for (int i = 0; i < c->numChildren(); ++i) collectControls(*c->getChildAt(i), found);
    }
};

bool overlap(const Rectangle& a, const Rectangle& b) {
    Rectangle i = a.intersection(b);
    return i.width > kTolerance && i.height > kTolerance;
}

std::string text(const Rectangle& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
    return out.str();
}

// The pages a person can reach; a new page is one more line.
const PageRoute kPages[] = {
    {"FirstStartSettings", [](LayoutTest& t) { t.startSized(); }},
    {"Menu", [](LayoutTest& t) { t.startNamed(); }},
    {"SettingsFromTheButton", [](LayoutTest& t) { t.startNamed(); t.tap(*t.main->settingsButton()); t.settle(); }},
    {"SongRequests", [](LayoutTest& t) { t.startNamed(); t.tapIcon(1, t.main->songRequester()); }},
    {"SoundBoard", [](LayoutTest& t) { t.startNamed(); t.tapIcon(3, t.main->soundBoard()); }},
    {"LiveFeed", [](LayoutTest& t) { t.startNamed(); t.tapIcon(4, t.main->liveFeed()); }},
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
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(overlap(shown[i].area, shown[j].area))
                << shown[i].name << " at " << text(shown[i].area) << " and " << shown[j].name << " at "
                << text(shown[j].area) << " overlap";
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
