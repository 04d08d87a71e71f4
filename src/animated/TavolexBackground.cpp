/*
 * Builds the menu background from a catalogue symbol plus decoration assets and sorts the
 * decorations into one placement list per menu state. setState hides every item in _toHide and
 * then shows the current state's list at its stored positions. The first time the background is
 * added to the stage, init computes the positions from the stage size, subscribes to resizes,
 * selects MAINMENU and calls draw. draw stretches the sky and ground and scales the headlines. The
 * ten clouds join the display list later through timeouts.
 */
#include "animated/TavolexBackground.h"

#include "animated/CloudyCloud.h"
#include "animated/SunnySun.h"
#include "assets/BrasqSteine.h"
#include "assets/Cloud.h"
#include "assets/SongVote.h"
#include "assets/SongVotingHeadline.h"
#include "assets/Sun.h"
#include "assets/SoundboardGFX.h"
#include "assets/SoundboardHeadline.h"
#include "assets/SymbolCatalogue.h"
#include "assets/TavolexStift.h"
#include "assets/TwitterAccessory.h"
#include "assets/TwitterHeadline.h"
#include "assets/TwitterScheissHaus.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/tween/TweenLite.h"

#include <algorithm>

using platform::make;

TavolexBackground::TavolexBackground(const std::string& symbol)
    : _stones(make<BrasqSteine>()),
      _pen(make<TavolexStift>()),
      _sun(make<Sun>()),
      _scheisshaus(make<TwitterScheissHaus>()),
      _titterBirdy(make<TwitterAccessory>()),
      _twitterHeadline(make<TwitterHeadline>()),
      _songVoteImage(make<SongVote>()),
      _votingHeadline(make<SongVotingHeadline>()),
      _soundHeadline(make<SoundboardHeadline>()),
      _soundboardImage(make<SoundboardGFX>()) {
    SymbolCatalogue::build(*this, symbol);

    // _stones is left out of this list, so no state change hides it.
    _toHide = {_pen, _sun, _scheisshaus, _titterBirdy, _songVoteImage, _votingHeadline, _twitterHeadline,
               _soundboardImage, _soundHeadline};
    // Each Placement is an item with x and y. The zero positions are filled in by init, which
    // writes by index, so reordering these lists breaks init and draw. The headlines keep the
    // fixed offsets given here.
    _objectsDefault = {{_sun, 0, 0}, {_pen, 0, 0}};
    _objectsTwitter = {{_scheisshaus, 0, 0}, {_titterBirdy, 0, 0}, {_twitterHeadline, 30, 20}};
    _objectsSettings = {{_pen, 0, 0}};
    _objectsSongs = {{_songVoteImage, 0, 0}, {_votingHeadline, 30, 30}};
    _objectsSound = {{_soundboardImage, 0, 0}, {_soundHeadline, 0, 0}};

    // Both must exist in the symbol, because draw dereferences them without a check.
    _sky = std::dynamic_pointer_cast<platform::MovieClip>(getChildByName("sky"));
    _ground = std::dynamic_pointer_cast<platform::MovieClip>(getChildByName("ground"));

    // The clouds arrive one by one, each just above the sun, so later ones drift behind.
    std::weak_ptr<void> alive = lifeToken();
    for (int i = 0; i < 10; ++i) {
        auto cloud = make<Cloud>();
        _clouds.push_back(cloud);
        // The ground height lowers the cloud's y range so that it stays above the ground.
        cloud->setBackHeight(_ground->height());
        // Delays run 0, 600, up to 5400 ms, so all ten clouds are in after 5.4 s.
        platform::setTimeout(
            [this, alive, cloud] {
                if (!alive.expired()) addChildAt(cloud, 3);
            },
            i * 600.0);
        if (i == 5) addChild(_sun);
    }
    // Moving the sky to index 0 keeps it behind everything added above.
    setChildIndex(_sky, 0);

    for (auto& cached : {_stones, _pen}) {
        cached->setCacheAsBitmap(true);
        cached->setCacheAsBitmapMatrix(platform::Matrix{});
    }
    // Added after the sun, so these decorations paint over it.
    for (auto& d : std::initializer_list<std::shared_ptr<platform::DisplayObject>>{
             _pen, _titterBirdy, _scheisshaus, _soundboardImage, _stones, _songVoteImage, _twitterHeadline,
             _votingHeadline, _soundHeadline})
        addChild(d);

    addEventListener(platform::Event::ADDED_TO_STAGE, this, &TavolexBackground::init);
}

void TavolexBackground::init(platform::Event&) {
    // Removing the listener makes init run once; positions stay fixed for the first stage size
    // met.
    removeEventListener(platform::Event::ADDED_TO_STAGE, this, &TavolexBackground::init);
    platform::Stage* s = stage();
    s->addEventListener(platform::Event::RESIZE, this, &TavolexBackground::resizeHandler);
    const double W = s->stageWidth(), H = s->stageHeight();

    // The decorations are placed once, for the stage size met first.
    const double penX = W - 0.7 * _pen->width(), penY = H - _pen->height() - 10;
    _objectsDefault[1].x = penX;
    _objectsDefault[1].y = penY;
    _objectsSettings[0].x = penX;
    _objectsSettings[0].y = penY;
    _objectsTwitter[0].x = W - _scheisshaus->width() + 70;
    _objectsTwitter[0].y = H - _scheisshaus->height() - 10;
    // The bird is placed relative to the house's x, so the house must be placed first.
    _objectsTwitter[1].x = _objectsTwitter[0].x - _titterBirdy->width() + 10;
    _objectsTwitter[1].y = H - _titterBirdy->height() - 40;
    _objectsSongs[0].x = W - _songVoteImage->width() + 100;
    _objectsSongs[0].y = H - _songVoteImage->height() + 30;
    _objectsSound[0].x = W - 0.5 * _soundboardImage->width() - 100;
    _objectsSound[0].y = H - _soundboardImage->height() - 10;

    setState(MAINMENU);
    draw();
}

void TavolexBackground::setState(unsigned value) {
    for (auto& d : _toHide) d->setVisible(false);
    const std::vector<Placement>* list = nullptr;
    switch (value) {
    case MAINMENU: list = &_objectsDefault; break;
    case TWITTER: list = &_objectsTwitter; break;
    case SETTINGS: list = &_objectsSettings; break;
    case SONGVOTE: list = &_objectsSongs; break;
    case SOUNDBOARD: list = &_objectsSound; break;
    default: break;
    }
    // An unknown state leaves every decoration in _toHide hidden.
    if (!list) return;
    for (const Placement& p : *list) {
        p.item->setX(p.x);
        p.item->setY(p.y);
        p.item->setVisible(true);
    }
}

void TavolexBackground::draw() {
    platform::Stage* s = stage();
    if (!s) return;
    const double W = s->stageWidth(), H = s->stageHeight();
    _sky->setWidth(W);
    _sky->setHeight(H);
    _ground->setWidth(W);
    _ground->setY(H - _ground->height() + 3);
    _stones->setY(H - _stones->height() - 30);
    // A landscape stage centres the stones; a portrait stage such as 640 x 960 puts them at x 15.
    platform::TweenLite::to(_stones, 0.5, {.props = {{"x", W > H ? (W - _stones->width()) * 0.5 : 15.0}}});

    // On a narrow stage a headline would run under the settings button: it is drawn smaller.
    const std::pair<std::shared_ptr<platform::MovieClip>, double> headlines[] = {
        {_twitterHeadline, _objectsTwitter[2].x}, {_votingHeadline, _objectsSongs[1].x}, {_soundHeadline, _objectsSound[1].x}};
    for (const auto& [headline, x] : headlines) {
        // Bounds in the headline's own space ignore its current scale, so repeated draws do not
        // compound the shrink.
        const double right = headline->getBounds(headline.get()).right();
        // With 400 pixels free and a right edge of 500, the scale is 0.8. The scale is never above
        // 1, and a right edge at or below 0 keeps 1 and avoids a division by zero.
        const double scale = right > 0 ? std::min(1.0, (W - BUTTON_CORNER - x) / right) : 1.0;
        headline->setScaleX(scale);
        headline->setScaleY(scale);
    }
}
