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
    _save->setVisible(_username->text() != UserSettings::DEFAULT);
}

void Settings::draw() {
    BasicBrasqItem::draw();
    platform::Stage* s = stage();
    if (!s) return;
    for (auto& control : std::initializer_list<std::shared_ptr<platform::DisplayObject>>{_saveImages, _username, _save})
        control->setX(5);
    _username->setY(0.3 * s->stageHeight());
    _saveImages->setY(_username->y() + _username->height() + 5);
    _save->setY(_saveImages->y() + _saveImages->height() + 55);
}

void Settings::changeHandler(Event&) {
    const std::string name = _username->text();
    _save->setVisible(name != UserSettings::DEFAULT && characters(name) > 3);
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
