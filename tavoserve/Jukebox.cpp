/*
 * Plays requested songs one after another and requested sounds at once through SDL_mixer. The
 * constructor opens the audio device with stderr silenced; if that fails `_open` stays false and
 * every request is dropped. A song goes from `_queue` into `_current`, is decoded on
 * `_songLoader`, and `songLoaded` starts it or skips it. A sound is decoded on `_soundLoader` and
 * played on a free channel by `soundLoaded`. Each loader result and timer carries a weak life
 * token, so results that arrive after destruction are dropped.
 */
#include "Jukebox.h"

#include "Mp3Probe.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>

namespace {
// At most this many sounds play at once; a sound that finds every channel busy is left out.
constexpr int kChannels = 16;

// Sound libraries print their own diagnostics when there is no device; the server says it in
// one line of its own instead.
class QuietStderr {
public:
    // The real stderr is saved so the destructor can put it back; if `dup` fails, stderr is never
    // redirected.
    QuietStderr() : _saved(::dup(STDERR_FILENO)) {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        // Descriptor 2 keeps /dev/null open on its own after `dup2`, so this copy is closed.
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (_saved < 0) return;
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
    }
    // A copy would restore and close the same saved descriptor twice.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int _saved;
};

// The mp3 decoder fills stderr with complaints about a file that is no audio at all.
bool looksLikeAudio(const std::string& path) {
    // The last four characters are compared, e.g. "Song.MP3" gives ".MP3", then ".mp3"; a shorter
    // path is taken whole.
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Only .mp3 files are probed; any other extension always goes on to the decoder.
    return ext != ".mp3" || Mp3Probe::looksLikeMp3(path);
}
}  // namespace

Jukebox::Jukebox(RequestLog& log, std::ostream& errors, std::function<void(const std::string& file)> played)
    : _log(log), _played(std::move(played)) {
    // `quiet` is reset before an error is written, so that one line reaches the real stderr; on
    // success it ends with the constructor.
    std::optional<QuietStderr> quiet(std::in_place);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        quiet.reset();
        errors << "tavoserve: no audio output (" << SDL_GetError() << "); requests are taken but not played"
               << std::endl;
        return;
    }
    // Decoders that are missing only make their files unplayable.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_OPUS);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        quiet.reset();
        errors << "tavoserve: no audio output (" << Mix_GetError() << "); requests are taken but not played"
               << std::endl;
        // A failed open undoes `Mix_Init` and the audio subsystem.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    // The loaders exist only when `_open` is true, and every public method checks it first.
    _open = true;
    _songLoader = std::make_unique<platform::WorkerThread>();
    _soundLoader = std::make_unique<platform::WorkerThread>();
}

Jukebox::~Jukebox() {
    if (_watch) platform::EventLoop::current().clearTimeout(_watch);
    if (!_open) return;
    // Loads under way finish first; what they made is freed with their dropped results.
    _songLoader.reset();
    _soundLoader.reset();
    // Channels and music are halted before their chunks and music are freed.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    _sounds.clear();
    _music.reset();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Jukebox::queueSong(const std::optional<std::string>& peer, const std::string& path, const std::string& file) {
    if (!_open) return;
    _queue.push_back({peer, path, file});
    // `_current` stays set from the start of loading until the song ends, so a second song waits
    // even while the first is still loading.
    if (!_current) next();
}

void Jukebox::next() {
    if (_queue.empty()) return;
    _current = std::move(_queue.front());
    _queue.pop_front();
    std::weak_ptr<void> life = lifeToken();
    _songLoader->run([this, life, song = *_current] {
        Music music(looksLikeAudio(song.path) ? Mix_LoadMUS(song.path.c_str()) : nullptr, Mix_FreeMusic);
        return [this, life, song, music] {
            if (!life.expired()) songLoaded(song, music);
        };
    });
}

void Jukebox::songLoaded(const Request& song, Music music) {
    if (!music || Mix_PlayMusic(music.get(), 0) != 0) {
        _log.line("unplayable", song.peer, song.file);
        _current.reset();
        // `next` only hands the following song to the loader, so a run of unplayable files never
        // nests calls.
        return next();
    }
    // Keeping `_music` keeps the decoder's data alive, and its presence is how `watch` notices the
    // song's end.
    _music = std::move(music);
    _log.line("play", song.peer, song.file);
    keepWatching();
}

void Jukebox::playSound(const std::optional<std::string>& peer, const std::string& path, const std::string& file) {
    if (!_open) return;
    std::weak_ptr<void> life = lifeToken();
    _soundLoader->run([this, life, sound = Request{peer, path, file}] {
        Chunk chunk(looksLikeAudio(sound.path) ? Mix_LoadWAV(sound.path.c_str()) : nullptr, Mix_FreeChunk);
        return [this, life, sound, chunk] {
            if (!life.expired()) soundLoaded(sound, chunk);
        };
    });
}

void Jukebox::soundLoaded(const Request& sound, Chunk chunk) {
    if (!chunk) return _log.line("unplayable", sound.peer, sound.file);
    int channel = Mix_PlayChannel(-1, chunk.get(), 0);
    // Every channel busy: this sound is left out, as a crowded sound board would.
    if (channel < 0) return;
    // The channel is kept with its chunk so `watch` can tell when the chunk is free.
    _sounds.emplace_back(channel, std::move(chunk));
    keepWatching();
}

void Jukebox::keepWatching() {
    // A nonzero `_watch` means a check is already pending, so only one timer ever runs.
    if (_watch) return;
    std::weak_ptr<void> life = lifeToken();
    _watch = platform::EventLoop::current().setTimeout(
        [this, life] {
            if (life.expired()) return;
            // Cleared before `watch` runs, so the `keepWatching` call inside it can set the next
            // timer.
            _watch = 0;
            watch();
        },
        kWatchMs);
}

void Jukebox::watch() {
    // A chunk may be freed only once no channel plays it.
    std::erase_if(_sounds, [](const auto& s) { return !Mix_Playing(s.first) || Mix_GetChunk(s.first) != s.second.get(); });
    if (_music && !Mix_PlayingMusic()) {
        Request song = std::move(*_current);
        _current.reset();
        _music.reset();
        _log.line("played", song.peer, song.file);
        // `_played` is given the path, not the name the log uses.
        if (_played) _played(song.path);
        next();
    }
    // Polling stops when nothing plays; the next `songLoaded` or `soundLoaded` starts it again.
    if (_music || !_sounds.empty()) keepWatching();
}
