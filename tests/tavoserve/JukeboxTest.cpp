/*
 * Tests the Jukebox with real MP3 files on SDL's dummy audio driver, which plays in real time
 * without a sound card. The suite makes the files once: three playable test MP3s and one 4096-byte
 * file of zeros that cannot be played. Queued songs play one after another and are logged as
 * tab-separated lines, while sounds start at once on mixer channels. Without an audio output the
 * jukebox reports that once on the error stream and logs nothing.
 */
#include "Jukebox.h"
#include "link/TestMp3.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstdlib>
#include <sstream>

namespace {

using platform::EventLoop;

// Splits text into its lines, without the newline characters.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class JukeboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Plays in real time into nothing: no sound card needed.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(makeTestMp3(songs / "eins.mp3", "Eins", "A"));
        ASSERT_TRUE(makeTestMp3(songs / "zwei.mp3", "Zwei", "B"));
        ASSERT_TRUE(makeTestMp3(songs / "tusch.mp3", "Tusch", std::nullopt));
        songs.write("kaputt.mp3", std::string(4096, '\0'));
    }
    // Puts the driver back to dummy, since the second test replaces it with a driver name that
    // does not exist.
    static void TearDownTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    std::string path(const std::string& name) { return (songs / name).string(); }

    // One folder for the whole suite, filled once in SetUpTestSuite.
    static inline TempDir songs;
    // A real clock, so runUntil waits in real time while the music plays.
    EventLoop loop{EventLoop::ClockKind::Real};
    std::ostringstream out, errors;
    RequestLog log{out};
};

TEST_F(JukeboxTest, PlaysSongsInTurnSkipsUnplayableOnesAndMixesSoundsAtOnce) {
    std::vector<std::string> played;
    Jukebox jukebox(log, errors, [&](const std::string& file) { played.push_back(file); });
    ASSERT_TRUE(jukebox.audible()) << errors.str();
    jukebox.queueSong("p1", path("eins.mp3"), "eins.mp3");
    jukebox.queueSong("p2", path("kaputt.mp3"), "kaputt.mp3");
    jukebox.queueSong("p3", path("zwei.mp3"), "zwei.mp3");
    ASSERT_TRUE(loop.runUntil([&] { return out.str().find("play\tp1\teins.mp3") != std::string::npos; }, 10000));
    // While the first song plays, a sound starts at once on a channel of its own.
    jukebox.playSound("p4", path("tusch.mp3"), "tusch.mp3");
    jukebox.playSound("p5", path("kaputt.mp3"), "kaputt.mp3");
    // Mix_Playing(-1) counts every playing channel; a sound there while music plays shows that the
    // two mix.
    ASSERT_TRUE(loop.runUntil([&] { return Mix_Playing(-1) > 0; }, 10000));
    EXPECT_TRUE(Mix_PlayingMusic());
    // The callback fires once per song that finished playing, so 2 means both playable songs are
    // done; unplayable ones never call it.
    ASSERT_TRUE(loop.runUntil([&] { return played.size() == 2; }, 20000)) << out.str();
    auto lines = linesOf(out.str());
    // When p5's unplayable line appears among the song lines depends on timing, so it is taken out
    // before the order is compared and checked on its own below.
    std::erase(lines, "unplayable\tp5\tkaputt.mp3");
    EXPECT_EQ(lines, (std::vector<std::string>{"play\tp1\teins.mp3", "played\tp1\teins.mp3",
                                               "unplayable\tp2\tkaputt.mp3", "play\tp3\tzwei.mp3",
                                               "played\tp3\tzwei.mp3"}));
    EXPECT_NE(out.str().find("unplayable\tp5\tkaputt.mp3"), std::string::npos);
    EXPECT_EQ(played, (std::vector<std::string>{path("eins.mp3"), path("zwei.mp3")}));
    EXPECT_EQ(errors.str(), "");
}

TEST_F(JukeboxTest, WithoutAnAudioOutputItSaysSoOnceAndTakesRequests) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Jukebox jukebox(log, errors, nullptr);
    EXPECT_FALSE(jukebox.audible());
    EXPECT_EQ(linesOf(errors.str()).size(), 1u);
    EXPECT_NE(errors.str().find("no audio output"), std::string::npos);
    jukebox.queueSong("p1", path("eins.mp3"), "eins.mp3");
    jukebox.playSound("p1", path("tusch.mp3"), "tusch.mp3");
    // Gives a request 300 ms to do anything; the condition never holds, so the result is ignored.
    loop.runUntil([] { return false; }, 300);
    EXPECT_EQ(out.str(), "");
    // Still one line: queued requests do not repeat the message.
    EXPECT_EQ(linesOf(errors.str()).size(), 1u);
}

}  // namespace
