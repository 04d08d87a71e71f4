#include "settings/Settings.h"

#include "app/Main.h"
#include "assets/MenuPrev.h"
#include "data/UserSettings.h"
#include "data/events/TavolexEvent.h"
#include "platform/display/Stage.h"
#include "settings/InputLine.h"
#include "settings/ToggleButton.h"
#include "utils/p2p/P2PClient.h"


using platform::Event;
using platform::make;

namespace {
// Length in characters, as the user sees them.
std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// A name of only white space does not survive a reload (the reader drops blank text), so it
// counts as no name at all.
std::size_t nameLength(const std::string& name) {
    const bool blank = name.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
    return blank ? 0 : characters(name);
}

// The least room kept between the save button and the stage's edge, the toggle or the lamp.
constexpr double kMargin = 5;
}  // namespace

Settings::Settings()
    : _save(make<MenuPrev>()),
      _saveImages(make<ToggleButton>("Bilder speichern")),
      _username(make<InputLine>("Name")) {
    addEventListener(Event::REMOVED_FROM_STAGE, this, &Settings::setData);
    _save->addEventListener(platform::MouseEvent::CLICK, this, &Settings::saveHandler);
}

void Settings::init(Event& e) {
    _saveImages->setChecked(Main::USER->keepImages());
    _username->setText(Main::USER->username());
    addChild(_saveImages);
    addChild(_username);
    addChild(_save);
    BasicBrasqItem::init(e);
    addEventListener(Event::CHANGE, this, &Settings::changeHandler);
    _save->setVisible(_username->text() != UserSettings::DEFAULT && nameLength(_username->text()) > 0);
}

void Settings::draw() {
    BasicBrasqItem::draw();
    platform::Stage* s = stage();
    if (!s) return;
    const double H = s->stageHeight();
    setScaleX(1);
    setScaleY(1);
    const double bottom = layout(H);
    if (bottom > H - kMargin) {
        // A low stage would cut the save button off: it moves up if the toggle leaves room,
        // otherwise (landscape) the page shrinks until it fits, its name line staying at 30 %.
        const double raised = H - kMargin - _save->height();
        if (raised >= _saveImages->getBounds(this).bottom() + kMargin) {
            _save->setY(raised);
        } else {
            const double scale = (0.7 * H - kMargin) / (bottom - 0.3 * H);
            setScaleX(scale);
            setScaleY(scale);
            layout(H / scale);
        }
    }
    // Down at the bottom the save button would cover the shell's lamp: it moves to its right.
    if (auto* shell = dynamic_cast<Main*>(parent())) {
        const platform::Rectangle lamp = shell->lampArea(), button = _save->getBounds(s);
        if (!button.intersection(lamp).isEmpty()) _save->setX(_save->x() + (lamp.right() + kMargin - button.x) / scaleX());
    }
}

double Settings::layout(double h) {
    for (auto& control : std::initializer_list<std::shared_ptr<platform::DisplayObject>>{_saveImages, _username, _save})
        control->setX(5);
    _username->setY(0.3 * h);
    _saveImages->setY(_username->y() + _username->height() + 5);
    _save->setY(_saveImages->y() + _saveImages->height() + 55);
    return _save->y() + _save->height();
}

void Settings::changeHandler(Event&) {
    const std::string name = _username->text();
    _save->setVisible(name != UserSettings::DEFAULT && nameLength(name) > 3);
}

void Settings::saveHandler(platform::MouseEvent&) {
    TavolexEvent e(TavolexEvent::SHOW_MENU);
    dispatchEvent(e);
}

void Settings::setData(Event&) {
    Main::USER->setKeepImages(_saveImages->checked());
    Main::USER->setUsername(_username->text());
    Main::USER->save();
    if (Main::P2P) Main::P2P->setUserName(_username->text());
}
