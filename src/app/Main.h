#pragma once

#include "platform/core/Timer.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/geom/Rectangle.h"
#include "server/TavoserveConstants.h"
#include "utils/mobile/OrientationManager.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Bitmap;
class CameraRoll;
class Sound;
class Stage;
}  // namespace platform

namespace platform {
class NetStatusEvent;
}

class BasicBrasqItem;
class BrasqCam;
class LiveFeed;
class Main_DAKOTA;
class Main_TYPEWRITER;
class Main_WAIT;
class P2PClient;
class P2PEvent;
class P2PMessage;
class ServerConnectionIndicator;
class SaveThrottle;
class SettingIcon;
class Settings;
class SongRequester;
class SongUploader;
class SoundBoard;
class TavolexBackground;
class TavolexEvent;
class TavolexMenu;
class Twitter;
class UserSettings;

// The application's root object: it builds every page, switches between them, holds the
// outgoing message queue with its server check, and handles exit and the device keys.
class Main : public OrientationManager {
public:
    static inline std::shared_ptr<Main_TYPEWRITER> TYPEWRITER;
    static inline std::shared_ptr<Main_DAKOTA> DAKOTA;
    static inline std::shared_ptr<UserSettings> USER;
    static inline bool CONNECTED = false;
    static inline bool ISIPHONE = false;
    static inline std::shared_ptr<P2PClient> P2P;
    static inline std::shared_ptr<Twitter> TWITTER;
    // The peer group init joins; a group of its own keeps a second party, or a test, apart
    // from the one on the network.
    static inline std::string GROUP = TavoserveConstants::GROUP;

    // The process-wide state, set up once before the first instance.
    static void classSetup();
    // Lets go of the process-wide objects while the event loop they work on still exists.
    static void classTeardown();

    explicit Main(platform::Stage& stage);
    ~Main() override;

    // For the program and its tests: the page that the next switch removes.
    const std::shared_ptr<BasicBrasqItem>& activePage() const { return _active; }
    const std::shared_ptr<TavolexMenu>& menu() const { return _menu; }
    const std::shared_ptr<Settings>& settingsPage() const { return _setting; }
    const std::shared_ptr<TavolexBackground>& background() const { return _background; }
    const std::shared_ptr<ServerConnectionIndicator>& serverLamp() const { return _serverConnection; }
    const std::shared_ptr<SettingIcon>& settingsButton() const { return _settingsIcon; }
    const std::shared_ptr<SongUploader>& uploader() const { return _uploader; }
    const std::shared_ptr<SongRequester>& songRequester() const { return _songrequester; }
    const std::shared_ptr<SoundBoard>& soundBoard() const { return _soundboard; }
    const std::shared_ptr<LiveFeed>& liveFeed() const { return _livefeed; }
    const std::shared_ptr<platform::Bitmap>& waitScreen() const { return _waitscreen; }
    const std::deque<std::shared_ptr<P2PMessage>>& messageQueue() const { return _messageQueue; }
    // Where the lamp stands (or is heading) on the stage: pages keep their controls clear of it.
    platform::Rectangle lampArea() const;

private:
    void init();
    void clickHandler(platform::MouseEvent& e);
    void stateHandler(platform::Event& e);
    void waitHandler(platform::Event& e);
    void resized(platform::Event& e);
    void exitHandler(platform::Event& e);
    void nativeKeyHandle(platform::KeyboardEvent& e);

    void peerQueueHandler(P2PEvent& e);
    void checkConnection(platform::Event& e);
    void runServerCheck();
    void peerHandler(P2PEvent& e);
    void sendID3Twitter(platform::Event& e);
    void soundFailed(platform::Event& e);
    void forgetSound(const void* sound);
    void addImageLoaded(platform::Event& e);
    void restoreQueue();
    void saveQueue();
    // The queue changed: the settings hold it at once, the file within a second.
    void queueChanged();
    // A neighbour left the group; when the last pong came through it, the server is gone.
    void neighbourHandler(platform::NetStatusEvent& e);

    // Removes the active page when it is on the display and makes `page` the active one.
    void replaceActive(const std::shared_ptr<BasicBrasqItem>& page);
    void setServerPresent(bool present);

    platform::Stage& _stage;
    std::shared_ptr<TavolexBackground> _background;
    std::shared_ptr<BrasqCam> _brasqcam;
    std::shared_ptr<SongUploader> _uploader;
    std::shared_ptr<SongRequester> _songrequester;
    std::shared_ptr<SoundBoard> _soundboard;
    std::shared_ptr<LiveFeed> _livefeed;
    std::shared_ptr<TavolexMenu> _menu;
    std::shared_ptr<Settings> _setting;
    std::deque<std::shared_ptr<P2PMessage>> _messageQueue;
    std::shared_ptr<platform::Timer> _connectionTimer;
    std::shared_ptr<platform::CameraRoll> _cameraRoll;
    std::shared_ptr<ServerConnectionIndicator> _serverConnection;
    std::shared_ptr<SettingIcon> _settingsIcon;
    std::shared_ptr<BasicBrasqItem> _active;
    std::shared_ptr<platform::Bitmap> _waitscreen;
    // Sounds whose tags are being read; nothing else holds them until they report.
    std::vector<std::shared_ptr<platform::Sound>> _sounds;
    // Until the saved queue is back in _messageQueue, the settings keep the stored one.
    bool _queueRestored = false;
    std::unique_ptr<SaveThrottle> _queueSaver;
    // The group member the last pong came from.
    std::string _serverNeighbour;
};
