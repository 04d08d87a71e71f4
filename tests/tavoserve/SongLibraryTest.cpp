/*
 * Checks that SongLibrary scans a folder for visible MP3 files, reads each file's tags through an
 * injected reader and hands the song list out as XML through a callback, and that SoundLibrary
 * lists sound files the same way. Results arrive only while the EventLoop runs, so every request
 * is followed by settle on a loop with a manual clock. FakeTags stands in for the tag reader: it
 * counts reads per file name and can block the read of one chosen file until release is called,
 * which is how the bounded wait for slow tags is tested.
 */
#include "SongLibrary.h"
#include "SoundLibrary.h"
#include "support/Settle.h"
#include "support/TempDir.h"
#include "platform/xml/XMLDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using platform::EventLoop;
using platform::ID3Info;

// Tags by file name, as a reader that counts its reads; files it does not know are no audio.
class FakeTags {
public:
    explicit FakeTags(std::map<std::string, ID3Info> tags) : _tags(std::move(tags)) {}
    // The returned reader captures this, so every read updates this object's counters and sees its
    // hold flag.
    TagCache::Reader reader() {
        return [this](const std::string& path) -> TagCache::Tags {
            std::string name = std::filesystem::path(path).filename().string();
            ++reads[name];
            // Blocks the reading thread inside the reader; holding tells the test that the read
            // has started and is now stuck.
            if (name == holdFile) {
                std::unique_lock lock(_mutex);
                holding = true;
                _released.wait(lock, [this] { return _release; });
            }
            auto it = _tags.find(name);
            // An unknown name yields no tags, which the library treats as a file without audio.
            if (it == _tags.end()) return std::nullopt;
            return it->second;
        };
    }
    // The flag is set under the mutex before notifying, so a reader that has not yet started
    // waiting still sees it and does not block forever.
    void release() {
        {
            std::lock_guard lock(_mutex);
            _release = true;
        }
        _released.notify_all();
    }

    // One atomic counter per file name, so the test thread can read counts that the reading thread
    // writes.
    std::map<std::string, std::atomic<int>> reads;
    std::string holdFile;
    std::atomic<bool> holding{false};

private:
    std::map<std::string, ID3Info> _tags;
    std::mutex _mutex;
    std::condition_variable _released;
    // Guarded by _mutex and only ever turned on, so once released every later read of holdFile
    // passes straight through.
    bool _release = false;
};

// One song element flattened to strings; absent attributes read as "-" and the file path is cut to
// its file name, so rows compare across temporary folders.
struct Row {
    std::string file, songname, artist, played;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a readable Row when an expectation on a row vector fails.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.file << " | " << r.songname << " | " << r.artist << " | " << r.played;
}

std::vector<Row> rows(const std::string& xml) {
    std::vector<Row> out;
    for (const auto& song : platform::XMLDocument::create(xml)->firstChild()->childNodes()) {
        const auto& a = song->attributes();
        out.push_back({std::filesystem::path(a.get("file").value_or("")).filename().string(), a.get("songname").value_or("-"),
                       a.get("artist").value_or("-"), a.get("played").value_or("-")});
    }
    return out;
}

class SongLibraryTest : public ::testing::Test {
protected:
    // The callback fires later on the loop; settle runs the loop until it has fired, and an empty
    // optional means no list arrived.
    std::optional<std::string> ask(SongLibrary& songs) {
        std::optional<std::string> list;
        songs.request([&](const std::string& xml) { list = xml; });
        settle(loop, [&] { return list.has_value(); });
        return list;
    }

    // Time moves only through advance, so the tag wait timeout can be stepped through to the exact
    // millisecond.
    EventLoop loop{EventLoop::ClockKind::Manual};
    TempDir dir;
};

TEST_F(SongLibraryTest, ListsOnlyVisibleMp3FilesSortedByArtistTitleAndFileName) {
    for (const char* name : {"b.MP3", "a.mp3", "c.Mp3", "d.mp3", "e.mp3", ".hidden.mp3", "readme.txt", "x.wav", "mp3"})
        dir.write(name, "");
    std::filesystem::create_directory(dir / "folder.mp3");
    // a, b and c share an artist apart from case and b and c share a title apart from case, so the
    // expected order shows artist, then title, compared without case, then file name as the
    // tie-break.
    FakeTags tags({{"a.mp3", {"Zebra", "ABBA"}},
                   {"b.MP3", {"Alpha", "abba"}},
                   {"c.Mp3", {"alpha", "Abba"}},
                   {"e.mp3", {std::nullopt, "Bach"}},
                   {".hidden.mp3", {"Versteckt", "A"}}});
    SongLibrary songs(dir.path(), tags.reader());
    auto list = ask(songs);
    ASSERT_TRUE(list);
    EXPECT_EQ(rows(*list), (std::vector<Row>{{"b.MP3", "Alpha", "abba", "0"},
                                             {"c.Mp3", "alpha", "Abba", "0"},
                                             {"a.mp3", "Zebra", "ABBA", "0"},
                                             {"e.mp3", "e", "Bach", "0"},
                                             // No audio: named after its file.
                                             {"d.mp3", "d", "Unbekannt", "0"}}));
    EXPECT_EQ(songs.size(), 5u);
    // count rather than operator[], which would insert an entry; the hidden file must never have
    // reached the reader.
    EXPECT_FALSE(tags.reads.count(".hidden.mp3"));
}

TEST_F(SongLibraryTest, ReadsTagsOncePerFileVersionAndCountsPlays) {
    dir.write("a.mp3", "1");
    dir.write("b.mp3", "1");
    FakeTags tags({{"a.mp3", {"A", "X"}}, {"b.mp3", {"B", "X"}}});
    SongLibrary songs(dir.path(), tags.reader());
    ASSERT_TRUE(ask(songs));
    ASSERT_TRUE(ask(songs));
    EXPECT_EQ(tags.reads["a.mp3"], 1);
    EXPECT_EQ(tags.reads["b.mp3"], 1);

    std::string a = (dir / "a.mp3").string();
    EXPECT_TRUE(songs.listed(a));
    EXPECT_FALSE(songs.listed((dir / "c.mp3").string()));
    EXPECT_FALSE(songs.listed("a.mp3"));
    songs.countPlay(a);
    songs.countPlay(a);

    // A changed file is read again; a new one appears, a removed one goes.
    dir.write("a.mp3", "longer now");
    dir.write("c.mp3", "");
    std::filesystem::remove(dir / "b.mp3");
    auto list = ask(songs);
    ASSERT_TRUE(list);
    EXPECT_EQ(rows(*list), (std::vector<Row>{{"c.mp3", "c", "Unbekannt", "0"}, {"a.mp3", "A", "X", "2"}}));
    EXPECT_EQ(tags.reads["a.mp3"], 2);
    EXPECT_FALSE(songs.listed((dir / "b.mp3").string()));
}

TEST_F(SongLibraryTest, AListWaitsForSlowTagsOnlyABoundedTime) {
    dir.write("slow.mp3", "");
    dir.write("quick.mp3", "");
    FakeTags tags({{"slow.mp3", {"Langsam", "L"}}, {"quick.mp3", {"Schnell", "S"}}});
    tags.holdFile = "slow.mp3";
    SongLibrary songs(dir.path(), tags.reader());
    std::optional<std::string> list;
    songs.request([&](const std::string& xml) { list = xml; });
    // Wait until the slow read is stuck, so the timeout counts from a known point.
    ASSERT_TRUE(settle(loop, [&] { return tags.holding.load(); }));
    loop.advance(SongLibrary::kTagWaitMs - 1);
    EXPECT_FALSE(list);
    // The list comes out exactly at kTagWaitMs, with the slow file shown as if it had no tags; the
    // order of the first list is not checked, hence the find.
    loop.advance(1);
    ASSERT_TRUE(list);
    auto first = rows(*list);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(std::find(first.begin(), first.end(), Row{"slow.mp3", "slow", "Unbekannt", "0"}), first.end());

    // Once the tags are in, a list needs no waiting.
    tags.release();
    EXPECT_TRUE(settle(loop, [&] { return tags.reads["quick.mp3"] == 1; }));
    // A condition that never holds just runs the loop for a bounded stretch, so the released
    // read's tags reach the library before the next request.
    settle(loop, [] { return false; }, 50);
    list = ask(songs);
    ASSERT_TRUE(list);
    EXPECT_EQ(rows(*list), (std::vector<Row>{{"slow.mp3", "Langsam", "L", "0"}, {"quick.mp3", "Schnell", "S", "0"}}));
}

TEST_F(SongLibraryTest, WithoutAFolderTheListIsEmpty) {
    SongLibrary songs(std::nullopt, FakeTags({}).reader());
    auto list = ask(songs);
    ASSERT_TRUE(list);
    EXPECT_TRUE(rows(*list).empty());
}

// Only the mp3, wav, ogg and flac extensions count, in any case; the list is sorted by name
// without case and carries only the file attribute.
TEST(SoundLibraryTest, ListsVisibleAudioFilesByNameInAnyCase) {
    TempDir dir;
    for (const char* name : {"tusch.mp3", "Applaus.WAV", "air_horn.ogg", "Zugabe.flac", ".DS_Store", "readme.txt",
                             ".geheim.mp3", "bild.jpg"})
        dir.write(name, "");
    EventLoop loop(EventLoop::ClockKind::Manual);
    SoundLibrary sounds(dir.path());
    std::optional<std::string> list;
    sounds.request([&](const std::string& xml) { list = xml; });
    ASSERT_TRUE(settle(loop, [&] { return list.has_value(); }));
    EXPECT_EQ(*list, "<sounds><sound file=\"air_horn.ogg\" /><sound file=\"Applaus.WAV\" />"
                     "<sound file=\"tusch.mp3\" /><sound file=\"Zugabe.flac\" /></sounds>");
    EXPECT_TRUE(sounds.contains("Applaus.WAV"));
    EXPECT_FALSE(sounds.contains("readme.txt"));
    // contains and pathOf take a bare file name, and pathOf joins it onto the folder.
    EXPECT_EQ(sounds.pathOf("tusch.mp3"), dir / "tusch.mp3");
}

}  // namespace
