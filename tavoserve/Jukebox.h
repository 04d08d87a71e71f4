#pragma once

#include "RequestLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/WorkerThread.h"
#include "platform/events/Trackable.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct _Mix_Music;
struct Mix_Chunk;

// Plays the requested songs through the machine's audio output, one after the other in
// request order, and the requested sounds at once, mixed over the music. Files are opened and
// decoded on worker threads (a large file can take seconds), so the event loop never waits.
// Logs "play" when a song starts, "played" when it has ended and "unplayable" for a file that
// cannot be played, which is skipped. Without an audio output it says so once and plays nothing.
class Jukebox : public platform::Trackable {
public:
    // How often the end of songs and sounds is looked for.
    static constexpr double kWatchMs = 100;

    // `played` is told of each song that played to its end.
    Jukebox(RequestLog& log, std::ostream& errors, std::function<void(const std::string& file)> played);
    ~Jukebox() override;
    Jukebox(const Jukebox&) = delete;
    Jukebox& operator=(const Jukebox&) = delete;

    bool audible() const { return _open; }
    // Queues the song at `path`; `file` is how the log names it.
    void queueSong(const std::optional<std::string>& peer, const std::string& path, const std::string& file);
    void playSound(const std::optional<std::string>& peer, const std::string& path, const std::string& file);

private:
    struct Request {
        std::optional<std::string> peer;
        std::string path;
        std::string file;
    };
    using Music = std::shared_ptr<_Mix_Music>;
    using Chunk = std::shared_ptr<Mix_Chunk>;

    void next();
    void songLoaded(const Request& song, Music music);
    void soundLoaded(const Request& sound, Chunk chunk);
    void watch();
    void keepWatching();

    RequestLog& _log;
    std::function<void(const std::string&)> _played;
    bool _open = false;
    std::deque<Request> _queue;
    // The song loading or playing, and its music once it plays.
    std::optional<Request> _current;
    Music _music;
    std::vector<std::pair<int, Chunk>> _sounds;
    platform::EventLoop::TaskId _watch = 0;
    std::unique_ptr<platform::WorkerThread> _songLoader;
    std::unique_ptr<platform::WorkerThread> _soundLoader;
};
