/*
 * Builds every page, switches between them on menu clicks and page events, and carries the
 * outgoing peer records to the server. The constructor sets up the stage and the listeners, then
 * runs init after 500 ms; init adds the display objects, joins the peer group, chooses the first
 * page and restores the saved queue. Pages report records through REQUEST_PEER_TRANSMISSION into
 * _messageQueue, which queueChanged writes to the settings. Each record also starts a server
 * check: the server is marked absent and pinged, and the pong marks it present, stops the
 * one-second timer and sends the whole queue. Reports of sent files become posts, from a song's
 * tags or for a photo, which can also be copied to the camera roll.
 */
#include "app/Main.h"

#include "animated/TavolexBackground.h"
#include "assets/Background.h"
#include "assets/BrasqIcon_Camera.h"
#include "assets/BrasqIcon_Music.h"
#include "assets/BrasqIcon_Request.h"
#include "assets/BrasqIcon_Sounds.h"
#include "assets/BrasqIcon_Twitter.h"
#include "assets/Main_DAKOTA.h"
#include "assets/Main_TYPEWRITER.h"
#include "assets/Main_WAIT.h"
#include "assets/SettingIcon.h"
#include "cam/BrasqCam.h"
#include "data/SaveThrottle.h"
#include "data/UserSettings.h"
#include "data/events/TavolexEvent.h"
#include "livefeed/LiveFeed.h"
#include "menu/ServerConnectionIndicator.h"
#include "menu/TavolexMenu.h"
#include "platform/app/Capabilities.h"
#include "platform/app/Configuration.h"
#include "platform/app/NativeApplication.h"
#include "platform/app/SystemIdleMode.h"
#include "platform/display/Stage.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/events/Keyboard.h"
#include "platform/net/NetStatusEvent.h"
#include "platform/events/TimerEvent.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/FileStream.h"
#include "platform/media/CameraRoll.h"
#include "platform/media/Loader.h"
#include "platform/media/Sound.h"
#include "platform/tween/TweenLite.h"
#include "platform/tween/TweenPlugin.h"
#include "platform/xml/XMLDocument.h"
#include "server/TavoserveConstants.h"
#include "settings/Settings.h"
#include "songrequest/SongRequester.h"
#include "soundboard/SoundBoard.h"
#include "uploader/SongUploader.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/P2PObjectFactory.h"
#include "utils/p2p/events/P2PEvent.h"
#include "utils/twitter/RelaySettings.h"
#include "utils/twitter/Twitter.h"

#include <algorithm>
#include <cctype>
#include <iostream>

using platform::Event;
using platform::make;
using platform::nativeApplication;

namespace {
// Each byte goes to tolower as an unsigned char, because a negative char value is undefined for
// it; callers use this for the OS text and for file extensions.
std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The text after the last dot, lower-cased; none without a dot.
std::string extensionOf(const std::string& fileName) {
    // Only the last dot counts: "song.final.MP3" gives "mp3", while "noext" and "trailing." both
    // give an empty text.
    auto dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : lowerCase(fileName.substr(dot + 1));
}

// A list reply's document; none for a text that is not XML, so that the page still comes up,
// empty and with its way back.
std::shared_ptr<platform::XMLDocument> parseList(const std::optional<std::string>& data) {
    // A reply that carries no data is parsed as an empty text.
    try {
        return platform::XMLDocument::create(data.value_or(""));
    } catch (const platform::XMLParseError&) {
        return nullptr;
    }
}

}  // namespace

// Configuration::current() is read here, so the configuration file must be set before this call.
// USER has to exist before a Main is built, because its save throttle and init use it.
void Main::classSetup() {
    TYPEWRITER = std::make_shared<Main_TYPEWRITER>();
    DAKOTA = std::make_shared<Main_DAKOTA>();
    USER = std::make_shared<UserSettings>();
    CONNECTED = false;
    ISIPHONE = false;
    RelaySettings relay = RelaySettings::fromConfiguration(platform::Configuration::current());
    TWITTER = std::make_shared<Twitter>(relay.consumerKey, relay.consumerSecret, relay.accessToken,
                                        relay.accessTokenSecret);
}

void Main::classTeardown() {
    P2P.reset();
    TWITTER.reset();
    USER.reset();
}

// _connectionTimer ticks every 1000 ms while no pong has come. _queueSaver wraps USER->save(), so
// that queue changes reach the settings file within a second.
Main::Main(platform::Stage& stage)
    : OrientationManager(stage),
      _stage(stage),
      _background(make<Background>()),
      _uploader(make<SongUploader>()),
      _songrequester(make<SongRequester>()),
      _soundboard(make<SoundBoard>()),
      _menu(make<TavolexMenu>()),
      _setting(make<Settings>()),
      _connectionTimer(std::make_shared<platform::Timer>(1000)),
      _cameraRoll(std::make_shared<platform::CameraRoll>()),
      _serverConnection(make<ServerConnectionIndicator>()),
      _settingsIcon(make<SettingIcon>()),
      _waitscreen(make<Main_WAIT>()),
      _queueSaver(std::make_unique<SaveThrottle>([] { USER->save(); }, 1000)) {
    platform::TweenPlugin::activate({platform::ShortRotationPlugin});
    // The check ignores case, so an OS text such as "iPhone OS 4" sets ISIPHONE, and init then
    // leaves the music icon out of the menu.
    ISIPHONE = lowerCase(platform::Capabilities::os()).find("iphone") != std::string::npos;
    nativeApplication().setAutoExit(true);

    // With no scaling the stage keeps its pixel size, so resized lays out the menu itself from
    // stageWidth and stageHeight.
    _stage.setAlign(platform::StageAlign::TOP_LEFT);
    _stage.setScaleMode(platform::StageScaleMode::NO_SCALE);
    _stage.addEventListener(Event::RESIZE, this, &Main::resized);

    std::weak_ptr<void> alive = lifeToken();
    // The callback runs init only while the token from lifeToken is still alive, so a Main
    // destroyed within 500 ms is never touched.
    platform::setTimeout([this, alive] { if (!alive.expired()) init(); }, 500);

    // Records from the uploader are caught at their source; the listener on this object catches
    // those dispatched on Main or passed up to it.
    _uploader->addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, this, &Main::peerQueueHandler);
    addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, this, &Main::peerQueueHandler);
    addEventListener(TavolexEvent::SHOW_MENU, this, &Main::stateHandler);
    _connectionTimer->addEventListener(platform::TimerEvent::TIMER, this, &Main::checkConnection);
    _stage.addEventListener(TavolexEvent::WAITING_ON, this, &Main::waitHandler);
    _stage.addEventListener(TavolexEvent::WAITING_OFF, this, &Main::waitHandler);

    _livefeed = make<LiveFeed>();
    // Touches arrive as touch points and, for the primary one, as mouse events: that is the
    // host's only input mode.
    nativeApplication().addEventListener(Event::EXITING, this, &Main::exitHandler);
    // The screen stays awake from the first activation on, also one before init.
    nativeApplication().addEventListener(Event::ACTIVATE, this, &Main::exitHandler);
    // An ACTIVATE listener only hears later activations, so an application that is already active
    // when it starts is kept awake here.
    if (nativeApplication().active())
        nativeApplication().setSystemIdleMode(platform::SystemIdleMode::KEEP_AWAKE);
}

Main::~Main() = default;

// Records queued before this point stay ahead of the restored ones, because restoreQueue appends
// to _messageQueue. The queue is not written to the settings until restoreQueue has run.
void Main::init() {
    addChild(_background);
    _serverConnection->setConnected(false);
    addChild(_serverConnection);
    addChild(_settingsIcon);

    // The client joins GROUP under the user's peer id and name. It must exist before the first
    // server check, which is 500 ms later.
    P2P = std::make_shared<P2PClient>(GROUP, USER->peeruser(), USER->username());
    P2P->addEventListener(P2PEvent::FILE_SENT, this, &Main::peerHandler);
    P2P->addEventListener(P2PEvent::MESSAGE_RECEIVED, this, &Main::peerHandler);
    P2P->addEventListener(platform::NetStatusEvent::NET_STATUS, this, &Main::neighbourHandler);

    std::weak_ptr<void> alive = lifeToken();
    platform::setTimeout([this, alive] { if (!alive.expired()) runServerCheck(); }, 500);

    _brasqcam = make<BrasqCam>(_stage);
    _brasqcam->addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, this, &Main::peerQueueHandler);
    _brasqcam->addEventListener(TavolexEvent::WAITING_OFF, this, &Main::waitHandler);
    _songrequester->addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, this, &Main::peerQueueHandler);
    _soundboard->addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, this, &Main::peerQueueHandler);

    _menu->addItem(make<BrasqIcon_Camera>(), false);
    _menu->addItem(make<BrasqIcon_Request>(), true);
    // On an iPhone the menu has no music icon, so it holds four items instead of five.
    if (!ISIPHONE) _menu->addItem(make<BrasqIcon_Music>(), true);
    _menu->addItem(make<BrasqIcon_Sounds>(), true);
    _menu->addItem(make<BrasqIcon_Twitter>(), false);

    _menu->addEventListener(platform::MouseEvent::CLICK, this, &Main::clickHandler);
    _settingsIcon->addEventListener(platform::MouseEvent::CLICK, this, &Main::clickHandler);
    // The menu starts disconnected, and setServerPresent keeps it in step with the lamp from then
    // on.
    _menu->setServerConnected(false);

    // A user who still has the default name starts on the settings page instead of the menu.
    if (USER->username() == UserSettings::DEFAULT) {
        _background->setState(TavolexBackground::SETTINGS);
        addChild(_setting);
        _active = _setting;
    } else {
        addChild(_menu);
        _active = _menu;
    }

    auto& app = nativeApplication();
    app.addEventListener(Event::EXITING, this, &Main::exitHandler);
    app.addEventListener(Event::DEACTIVATE, this, &Main::exitHandler);
    app.addEventListener(Event::ACTIVATE, this, &Main::exitHandler);
    app.addEventListener(platform::KeyboardEvent::KEY_DOWN, this, &Main::nativeKeyHandle);

    restoreQueue();
}

// `page` is never added here. Callers add it themselves, except for the song and sound lists,
// which peerHandler adds when the list arrives.
void Main::replaceActive(const std::shared_ptr<BasicBrasqItem>& page) {
    // The list pages become active before their list arrives, so the active page may not be
    // on the display yet: then there is nothing to remove.
    if (_active && _active->parent() == this) removeChild(_active);
    _active = page;
}

void Main::clickHandler(platform::MouseEvent& e) {
    auto* target = dynamic_cast<platform::DisplayObject*>(e.target());
    // Clicks on an inactive icon are ignored.
    if (auto* icon = dynamic_cast<BrasqIcon*>(target); icon && !icon->active()) return;
    // The sound board and the song requester start and become active, but they appear only when
    // their list arrives. The request page also needs a server that has answered.
    if (dynamic_cast<BrasqIcon_Sounds*>(target)) {
        _soundboard->start();
        replaceActive(_soundboard);
        _background->setState(TavolexBackground::SOUNDBOARD);
    } else if (dynamic_cast<BrasqIcon_Request*>(target)) {
        if (!CONNECTED) return;
        _songrequester->start();
        replaceActive(_songrequester);
        _background->setState(TavolexBackground::SONGVOTE);
    } else if (dynamic_cast<BrasqIcon_Twitter*>(target)) {
        _background->setState(TavolexBackground::TWITTER);
        addChild(_livefeed);
        replaceActive(_livefeed);
    } else if (dynamic_cast<BrasqIcon_Camera*>(target)) {
        // Camera and music open their own flows and leave the active page as it is.
        _brasqcam->start();
    } else if (dynamic_cast<BrasqIcon_Music*>(target)) {
        _uploader->clickHandler();
    } else if (dynamic_cast<SettingIcon*>(target)) {
        // If settings is already the active page, a second click does nothing.
        if (_active == _setting) return;
        _background->setState(TavolexBackground::SETTINGS);
        addChild(_setting);
        replaceActive(_setting);
    }
}

void Main::stateHandler(Event& e) {
    if (e.type() != TavolexEvent::SHOW_MENU) return;
    // The menu is added again after the old page is removed, so it ends up on top of the other
    // children.
    replaceActive(_menu);
    _background->setState(TavolexBackground::MAINMENU);
    addChild(_menu);
}

void Main::waitHandler(Event& e) {
    if (e.type() == TavolexEvent::WAITING_ON) {
        // The wait screen is stretched to the current stage each time and placed on the stage
        // itself, above Main and all its pages.
        _waitscreen->setSmoothing(true);
        _waitscreen->setWidth(_stage.stageWidth());
        _waitscreen->setHeight(_stage.stageHeight());
        _stage.addChild(_waitscreen);
    } else if (e.type() == TavolexEvent::WAITING_OFF) {
        // The removal happens only when the screen is on the stage, so a second WAITING_OFF does
        // nothing.
        if (_waitscreen->parent() == &_stage) _stage.removeChild(_waitscreen);
    }
}

void Main::resized(Event&) {
    const double W = _stage.stageWidth(), H = _stage.stageHeight();
    double scale, x, y;
    // For a landscape stage of 960 by 640, a side of 105 and menu art of 500 by 400, the scale is
    // min(1, 750/500, 620/400) = 1. That places the menu at x 230, y 120.
    if (W > H) {
        // The fixed 0.6 at (137, 109.6) runs off a small landscape stage and sits in a corner of
        // a large one: the menu fits between the lamp's and the button's sides and the stage's
        // height instead, at most at the art's own size, centred.
        const double side = std::max(lampArea().right(), _settingsIcon->width()) + 5;
        const double plateHeight = _menu->baseHeight();
        scale = std::min({1.0, (W - 2 * side) / _menu->baseWidth(), (H - 20) / plateHeight});
        x = (W - _menu->baseWidth() * scale) / 2;
        y = (H - plateHeight * scale) / 2;
    } else {
        // Portrait keeps a 10 px margin on each side. On a stage 640 wide with art 500 wide, the
        // scale is 620/500 = 1.24, placed at (10, 170).
        scale = (W - 20) / _menu->baseWidth();
        x = 10;
        y = 170;
    }
    platform::TweenLite::to(_menu, 0.5, {.props = {{"scaleX", scale}, {"scaleY", scale}, {"x", x}, {"y", y}}});
    const platform::Rectangle lamp = lampArea();
    platform::TweenLite::to(_serverConnection, 0.5, {.props = {{"x", lamp.x}, {"y", lamp.y}}});
    platform::TweenLite::to(_settingsIcon, 0.5,
                            {.props = {{"x", W - _settingsIcon->width() + 50}, {"y", _settingsIcon->height() - 50}}});
}

// The rectangle comes from the stage size and not from the lamp's position, so it already holds
// the end point of a running tween. The lamp sits 5 px from the left and 10 px above the bottom.
platform::Rectangle Main::lampArea() const {
    const double h = _serverConnection->height();
    return {5, _stage.stageHeight() - h - 10, _serverConnection->width(), h};
}

void Main::exitHandler(Event& e) {
    if (e.type() == Event::EXITING) {
        // The queue goes into the settings first, so that the save that follows writes it to the
        // file.
        saveQueue();
        USER->save();
        TavolexEvent menu(TavolexEvent::SHOW_MENU);
        stateHandler(menu);
    } else if (e.type() == Event::ACTIVATE) {
        nativeApplication().setSystemIdleMode(platform::SystemIdleMode::KEEP_AWAKE);
    }
}

void Main::nativeKeyHandle(platform::KeyboardEvent& e) {
    using platform::Keyboard;
    // Blocking the default action stops the host from acting on these device keys, for example
    // leaving the application on BACK.
    if (e.keyCode == Keyboard::BACK || e.keyCode == Keyboard::SEARCH || e.keyCode == Keyboard::HOME ||
        e.keyCode == Keyboard::MENU)
        e.preventDefault();
}

// Even while connected, a new record only marks the server absent and pings it again; it is sent
// when a fresh pong triggers the flush.
void Main::peerQueueHandler(P2PEvent& e) {
    _messageQueue.push_back(e.message());
    queueChanged();
    runServerCheck();
    // The event stops here, so no later listener on the chain queues the same record a second
    // time.
    e.stopPropagation();
}

void Main::checkConnection(Event&) { runServerCheck(); }

void Main::setServerPresent(bool present) {
    CONNECTED = present;
    _serverConnection->setConnected(present);
    _menu->setServerConnected(present);
}

// The server counts as absent until its pong arrives, and in that time the request icon does
// nothing.
void Main::runServerCheck() {
    setServerPresent(false);
    try {
        // A request before init finds no client yet; the timer pings once there is one.
        if (P2P) P2P->sendText(TavoserveConstants::ECHO_SENT, TavoserveConstants::USERNAME);
    } catch (const std::logic_error&) {
        // Not joined yet: the timer pings again.
    }
    if (!_connectionTimer->running()) _connectionTimer->start();
}

void Main::peerHandler(P2PEvent& e) {
    if (e.type() == P2PEvent::MESSAGE_RECEIVED) {
        const auto& m = e.message();
        // Messages addressed to another peer id are ignored.
        if (!m || m->receip() != USER->peeruser()) return;
        const std::string token = m->message().value_or("");
        if (token == TavoserveConstants::ECHO_RECEIVED) {
            _serverNeighbour = e.neighbour();
            setServerPresent(true);
            _connectionTimer->stop();
            const bool flushing = !_messageQueue.empty();
            // The queue is emptied from front to back. A record is popped before it is sent, so
            // one that throws is logged and not tried again.
            while (!_messageQueue.empty()) {
                auto next = _messageQueue.front();
                _messageQueue.pop_front();
                try {
                    P2P->sendMessageObject(next);
                } catch (const std::exception& ex) {
                    // A record the group refuses (too large), or a failed report of a sent file,
                    // must not hold back the rest of the queue.
                    std::cerr << "tavolex: a queued message could not be sent: " << ex.what() << '\n';
                }
            }
            // The settings are written only when something was actually flushed, and then they
            // hold the empty queue.
            if (flushing) queueChanged();
        } else if (token == TavoserveConstants::ECHO_SONGLIST_RETURN) {
            _songrequester->receiveList(parseList(m->data()));
            addChild(_songrequester);
        } else if (token == TavoserveConstants::ECHO_SOUNDLIST_RETURN) {
            _soundboard->receiveList(parseList(m->data()));
            addChild(_soundboard);
        }
    } else if (e.type() == P2PEvent::FILE_SENT) {
        // Only an mp3 or jpg report does anything. An mp3 is posted later from its tags, while a
        // jpg is posted here once `text` is set.
        auto f = std::dynamic_pointer_cast<P2PFile>(e.message());
        if (!f) return;
        std::string text;
        const std::string kind = extensionOf(f->fileName().value_or(""));
        const std::string url = f->fileURL().value_or("");
        if (kind == "mp3") {
            auto sound = std::make_shared<platform::Sound>();
            sound->addEventListener(Event::ID3, this, &Main::sendID3Twitter);
            sound->addEventListener(Event::COMPLETE, this, &Main::sendID3Twitter);
            sound->addEventListener(platform::IOErrorEvent::IO_ERROR, this, &Main::soundFailed);
            _sounds.push_back(sound);
            // The sound stays in _sounds until sendID3Twitter has read its tags or soundFailed
            // reports a failure.
            sound->load(url);
        } else if (kind == "jpg") {
            text = USER->username() + " hat ein Foto geschossen!";
            platform::File file(url);
            // A photo whose file is already gone ends this report, and not the flush it runs in.
            if (!file.exists()) return;
            if (USER->keepImages() && platform::CameraRoll::supportsAddBitmapData()) {
                // The bytes are read into memory before deleteFile runs, so the loader decodes
                // from the copy and no longer needs the file.
                platform::FileStream stream;
                stream.open(file, platform::FileMode::READ);
                auto bytes = std::make_shared<platform::ByteArray>();
                stream.readBytes(*bytes);
                stream.close();
                // The loader keeps itself alive until it has decoded the picture.
                auto loader = make<platform::Loader>();
                loader->contentLoaderInfo().addEventListener(Event::COMPLETE, this, &Main::addImageLoaded);
                loader->loadBytes(*bytes);
            }
            file.deleteFile();
        }
        if (text.size() >= 3) TWITTER->send(text);
    }
}

void Main::sendID3Twitter(Event& e) {
    auto* sound = dynamic_cast<platform::Sound*>(e.target());
    if (!sound) return;
    try {
        // The first ID3 or COMPLETE event may arrive before the tags are there. In that case the
        // listeners stay in place and the sound stays in _sounds.
        if (!sound->id3()) return;
        // Both listeners are removed once the tags have been read, so a later event cannot post
        // the song a second time.
        sound->removeEventListener(Event::ID3, this, &Main::sendID3Twitter);
        sound->removeEventListener(Event::COMPLETE, this, &Main::sendID3Twitter);
        std::string text;
        const auto& tags = *sound->id3();
        if (tags.songName && !tags.songName->empty()) {
            // A post needs a song title. For example "<user> hat ein Lied beigesteuert: <title>
            // von <artist>", where the artist part is added only when present.
            text = USER->username() + " hat ein Lied beigesteuert: " + *tags.songName;
            if (tags.artist && !tags.artist->empty()) text += " von " + *tags.artist;
        }
        if (text.size() >= 3) TWITTER->send(text);
    } catch (const std::exception&) {
        // The announcement is a courtesy; a failure to build it posts nothing.
    }
    forgetSound(sound);
}

void Main::soundFailed(Event& e) { forgetSound(e.target()); }

void Main::forgetSound(const void* sound) {
    // On a later turn, so that the sound is not destroyed while it is still dispatching.
    std::weak_ptr<void> alive = lifeToken();
    platform::EventLoop::current().post([this, alive, sound] {
        if (alive.expired()) return;
        // The sound is matched by its address, so only the entry that dispatched the event is
        // dropped.
        std::erase_if(_sounds, [sound](const auto& s) { return s.get() == sound; });
    });
}

void Main::addImageLoaded(Event& e) {
    auto* info = dynamic_cast<platform::LoaderInfo*>(e.target());
    if (!info) return;
    // Only content that decoded to a Bitmap is copied to the camera roll.
    if (auto bitmap = std::dynamic_pointer_cast<platform::Bitmap>(info->loader().content()))
        _cameraRoll->addBitmapData(*bitmap->bitmapData());
}

// The saved nodes are taken out of the settings' list one by one. A node the factory cannot
// rebuild into a record is skipped.
void Main::restoreQueue() {
    auto& saved = USER->queueXML();
    while (!saved.empty()) {
        auto node = saved.front();
        saved.erase(saved.begin());
        if (auto record = P2PObjectFactory::getObjectXML(*node)) _messageQueue.push_back(record);
    }
    _queueRestored = true;
    // Every later save of the settings, also the settings page's, writes the queue as it is.
    saveQueue();
}

// This replaces the list stored in the settings with the queue as it is now. The file itself is
// written only by USER->save.
void Main::saveQueue() {
    if (!_queueRestored) return;  // an exit before init keeps the stored queue as it is
    std::vector<platform::XMLNodePtr> list;
    for (auto& m : _messageQueue) list.push_back(m->toXML());
    USER->setQueueXML(std::move(list));
}

void Main::queueChanged() {
    if (!_queueRestored) return;
    saveQueue();
    // The throttle collects several changes in a row into one write of the file.
    _queueSaver->request();
}

void Main::neighbourHandler(platform::NetStatusEvent& e) {
    // Only a disconnect of the member that sent the last pong counts, and only while the server is
    // marked present. The check then turns the lamp off and restarts the timer.
    if (e.info.code != "NetGroup.Neighbor.Disconnect" || !CONNECTED || e.info.peerID != _serverNeighbour) return;
    _serverNeighbour.clear();
    runServerCheck();
}
