/*
 * Checks the sound loader on real mp3 files made by external tools and on sources it cannot read.
 * Tags are read on another thread and the results are delivered through a manual event loop, so
 * listeners see nothing until settle drives the loop. A readable file raises ID3 and then
 * COMPLETE, with absent tags when the file has none. A source that cannot be read raises only an
 * IO error, with a non-empty text.
 */
#include "support/Settle.h"
#include "support/TempDir.h"
#include "TestMp3.h"
#include "platform/core/EventLoop.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/filesystem/File.h"
#include "platform/media/Sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

using platform::Event;
using platform::EventLoop;
using platform::IOErrorEvent;
using platform::Sound;

TEST(SoundTest, TagsArriveFromTheReaderThreadThenId3AndComplete) {
    TempDir dir;
    ASSERT_TRUE(makeTestMp3(dir / "tagged.mp3", "Sommerabend", "Die Grillmeister"));
    ASSERT_TRUE(makeTestMp3(dir / "bare.mp3", std::nullopt, std::nullopt));

    // Manual clock: events from the reader thread are dispatched only when the test advances the
    // loop.
    EventLoop loop(EventLoop::ClockKind::Manual);
    std::vector<std::string> tagged, bare;
    Sound a, b;
    for (auto [sound, seen] : {std::pair{&a, &tagged}, std::pair{&b, &bare}})
        for (const auto& type : {Event::ID3, Event::COMPLETE, IOErrorEvent::IO_ERROR})
            sound->addEventListener(type, [seen](Event& e) { seen->push_back(e.type()); });

    a.load((dir / "tagged.mp3").string());
    // The second sound is loaded by file URL, so both a plain path and a URL are covered.
    b.load(platform::File((dir / "bare.mp3").string()).url());
    // Right after load nothing has arrived, not even the tags, because results wait for the loop.
    EXPECT_TRUE(tagged.empty());
    EXPECT_FALSE(a.id3());
    ASSERT_TRUE(settle(loop, [&] { return tagged.size() == 2 && bare.size() == 2; }));

    EXPECT_EQ(tagged, (std::vector<std::string>{Event::ID3, Event::COMPLETE}));
    ASSERT_TRUE(a.id3());
    EXPECT_EQ(a.id3()->songName, "Sommerabend");
    EXPECT_EQ(a.id3()->artist, "Die Grillmeister");

    EXPECT_EQ(bare, (std::vector<std::string>{Event::ID3, Event::COMPLETE}));
    ASSERT_TRUE(b.id3());
    EXPECT_EQ(b.id3()->songName, std::nullopt);
    EXPECT_EQ(b.id3()->artist, std::nullopt);
}

TEST(SoundTest, UnreadableSourcesGiveAnIoError) {
    TempDir dir;
    std::ofstream(dir / "noise.mp3") << "this is no audio";
    EventLoop loop(EventLoop::ClockKind::Manual);
    // A missing file, a text file, a folder, a relative path and an http URL: each must end in
    // exactly one IO error and no COMPLETE.
    for (std::string source : {(dir / "missing.mp3").string(), (dir / "noise.mp3").string(), dir.path().string(),
                               std::string("relative/song.mp3"), std::string("http://example.invalid/a.mp3")}) {
        Sound sound;
        std::vector<std::string> seen;
        std::string text;
        sound.addEventListener(IOErrorEvent::IO_ERROR, [&](Event& e) {
            seen.push_back(e.type());
            text = static_cast<IOErrorEvent&>(e).text;
        });
        sound.addEventListener(Event::COMPLETE, [&](Event& e) { seen.push_back(e.type()); });
        sound.load(source);
        ASSERT_TRUE(settle(loop, [&] { return !seen.empty(); })) << source;
        EXPECT_EQ(seen, std::vector<std::string>{IOErrorEvent::IO_ERROR}) << source;
        EXPECT_FALSE(text.empty()) << source;
        EXPECT_FALSE(sound.id3()) << source;
    }
}

TEST(SoundTest, ASoundDroppedBeforeItsTurnSendsNothing) {
    TempDir dir;
    ASSERT_TRUE(makeTestMp3(dir / "a.mp3", "A", "B"));
    EventLoop loop(EventLoop::ClockKind::Manual);
    int events = 0;
    {
        // Built with a path, so loading starts at once; the sound is destroyed before the loop
        // ever runs.
        Sound sound((dir / "a.mp3").string());
        sound.addEventListener(Event::COMPLETE, [&](Event&) { ++events; });
    }
    // Advancing by zero runs what is already due, and the destroyed sound's pending events must
    // not reach the listener.
    loop.advance(0);
    EXPECT_EQ(events, 0);
}

}  // namespace
