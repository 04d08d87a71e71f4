/*
 * Tests how MusicItem reads and writes its <song> XML form. Items built with false, the phone's
 * form in these tests, take every field from attributes and never look at files. Items built with
 * true, the server's form, also open an absolute file whose songname attribute is empty. They fill
 * title and artist from its tags on the event loop and fire one COMPLETE event at the end. The
 * tables pin the fallbacks: the artist default, the literal "null", and how the played count is
 * parsed.
 */
#include "support/Settle.h"
#include "support/TempDir.h"
#include "TestMp3.h"
#include "platform/core/EventLoop.h"
#include "platform/xml/XMLDocument.h"
#include "server/data/MusicItem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

using platform::EventLoop;
using platform::XMLDocument;
using Text = MusicItem::Text;

// Parses the text and returns its first child, the element itself.
platform::XMLNodePtr element(const std::string& text) { return XMLDocument::create(text)->firstChild(); }

TEST(MusicItemTest, PhoneReadsListEntries) {
    struct Case {
        const char* xml;
        Text songname;
        Text artist;
        std::uint32_t played;
        Text fileString;
    };
    // artist falls back to "Unbekannt" when it is missing or "null", but an empty one stays empty.
    // A missing songname stays absent, while "null" is kept as text. played must be a plain
    // unsigned 32-bit decimal: letters, a sign, 4294967296 or a leading space all give 0, while
    // 4294967295 is kept.
    const Case cases[] = {
        {R"(<song played="12" uploadedBy="Anna" file="/srv/songs/Tanz im Hof.mp3" songname="Tanz" artist="Kapelle"/>)",
         "Tanz", "Kapelle", 12, "/srv/songs/Tanz im Hof.mp3"},
        {R"(<song songname="T"/>)", "T", "Unbekannt", 0, std::nullopt},
        {R"(<song songname="T" artist="null"/>)", "T", "Unbekannt", 0, std::nullopt},
        {R"(<song songname="T" artist=""/>)", "T", "", 0, std::nullopt},
        {R"(<song songname="" artist="A"/>)", "", "A", 0, std::nullopt},
        {R"(<song artist="A"/>)", std::nullopt, "A", 0, std::nullopt},
        {R"(<song songname="null" artist="A"/>)", "null", "A", 0, std::nullopt},
        {R"(<song played="abc" file="C:\Musik\ä &amp; ö.mp3"/>)", std::nullopt, "Unbekannt", 0, "C:\\Musik\\ä & ö.mp3"},
        {R"(<song played="-3"/>)", std::nullopt, "Unbekannt", 0, std::nullopt},
        {R"(<song played="4294967295"/>)", std::nullopt, "Unbekannt", 4294967295u, std::nullopt},
        {R"(<song played="4294967296"/>)", std::nullopt, "Unbekannt", 0, std::nullopt},
        {R"(<song played=" 7"/>)", std::nullopt, "Unbekannt", 0, std::nullopt},
    };
    EventLoop loop(EventLoop::ClockKind::Manual);
    for (const auto& c : cases) {
        MusicItem item(false);
        item.fromXML(*element(c.xml));
        EXPECT_EQ(item.songname(), c.songname) << c.xml;
        EXPECT_EQ(item.artist(), c.artist) << c.xml;
        EXPECT_EQ(item.played(), c.played) << c.xml;
        EXPECT_EQ(item.fileString(), c.fileString) << c.xml;
        // The phone never reads tags.
        EXPECT_FALSE(item.loading()) << c.xml;
        EXPECT_FALSE(item.file()) << c.xml;
    }
}

TEST(MusicItemTest, EveryChildNodeOfTheListIsASong) {
    // The line break between the two elements is a text node of its own, so the list has three
    // children.
    auto doc = XMLDocument::create(R"(<songs><song songname="A" artist="X"/>
<song songname="B" artist="Y"/></songs>)");
    std::vector<std::shared_ptr<MusicItem>> songs;
    for (const auto& node : doc->firstChild()->childNodes()) {
        songs.push_back(std::make_shared<MusicItem>(false));
        songs.back()->fromXML(*node);
    }
    ASSERT_EQ(songs.size(), 3u);
    // The text node becomes an item with no songname and the default artist.
    EXPECT_EQ(songs[1]->songname(), std::nullopt);
    EXPECT_EQ(songs[1]->artist(), "Unbekannt");
    EXPECT_EQ(songs[2]->songname(), "B");
    EXPECT_TRUE(XMLDocument::create("<songs/>")->firstChild()->childNodes().empty());
}

TEST(MusicItemTest, XmlFormRoundTrips) {
    MusicItem item(true);
    item.setFile(platform::File("/srv/songs/a & b.mp3"));
    item.setPlayed(3);
    item.setUploadedBy("Anna");
    item.setSongname("Tanz <im> Hof");
    item.setArtist("Kapelle \"K\"");
    auto node = item.toXML();
    EXPECT_EQ(node->nodeName(), "song");
    std::vector<std::string> names;
    for (const auto& [name, value] : node->attributes()) names.push_back(name);
    // Attributes come out in this fixed order.
    EXPECT_EQ(names, (std::vector<std::string>{"played", "uploadedBy", "file", "songname", "artist"}));

    MusicItem back(false);
    // Reading back the serialised string shows that &, <, > and quotes survive escaping.
    back.fromXML(*element(node->toString()));
    EXPECT_EQ(back.fileString(), "/srv/songs/a & b.mp3");
    EXPECT_EQ(back.played(), 3u);
    EXPECT_EQ(back.uploadedBy(), "Anna");
    EXPECT_EQ(back.songname(), "Tanz <im> Hof");
    EXPECT_EQ(back.artist(), "Kapelle \"K\"");
}

TEST(MusicItemTest, ServerFillsTitleAndArtistFromTheTags) {
    TempDir dir;
    // Test files with both tags, title only, artist only, both set to the text null, and none,
    // plus one that is no audio at all.
    ASSERT_TRUE(makeTestMp3(dir / "tagged.mp3", "Sommerabend", "Die Grillmeister"));
    ASSERT_TRUE(makeTestMp3(dir / "title.only.mp3", "Nur Titel", std::nullopt));
    ASSERT_TRUE(makeTestMp3(dir / "ohne.titel.live.mp3", std::nullopt, "Die Grillmeister"));
    ASSERT_TRUE(makeTestMp3(dir / "nullen.mp3", "null", "null"));
    ASSERT_TRUE(makeTestMp3(dir / "bare", std::nullopt, std::nullopt));
    std::ofstream(dir / "kaputt.x.mp3") << "no audio";

    struct Case {
        const char* file;
        const char* songname;
        const char* artist;
    };
    // Without a title, the songname is the file name up to its first dot: ohne.titel.live.mp3
    // gives ohne, and bare keeps its whole name. Tags reading null count as missing, and the
    // artist attribute "x" is replaced every time.
    const Case cases[] = {
        {"tagged.mp3", "Sommerabend", "Die Grillmeister"},
        {"title.only.mp3", "Nur Titel", "Unbekannt"},
        {"ohne.titel.live.mp3", "ohne", "Die Grillmeister"},
        {"nullen.mp3", "nullen", "Unbekannt"},
        {"bare", "bare", "Unbekannt"},
        // An unreadable file is named as if it had no tags.
        {"kaputt.x.mp3", "kaputt", "Unbekannt"},
    };
    EventLoop loop(EventLoop::ClockKind::Manual);
    for (const auto& c : cases) {
        std::string path = (dir / c.file).string();
        MusicItem item(true);
        int completes = 0;
        item.addEventListener(platform::Event::COMPLETE, [&](platform::Event&) { ++completes; });
        // An empty songname with an absolute path makes the server item read the tags.
        item.fromXML(*element("<song file=\"" + path + "\" songname=\"\" artist=\"x\"/>"));
        ASSERT_TRUE(item.file()) << c.file;
        EXPECT_EQ(item.file()->nativePath(), path);
        EXPECT_TRUE(item.loading()) << c.file;
        // settle runs the manual loop until the load has finished; COMPLETE must have fired
        // exactly once by then.
        ASSERT_TRUE(settle(loop, [&] { return !item.loading(); })) << c.file;
        EXPECT_FALSE(item.loading()) << c.file;
        EXPECT_EQ(completes, 1) << c.file;
        EXPECT_EQ(item.songname(), c.songname) << c.file;
        EXPECT_EQ(item.artist(), c.artist) << c.file;
    }
}

TEST(MusicItemTest, ServerReadsNoTagsWithATitleOrWithoutAFile) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    MusicItem titled(true);
    // A non-empty songname means no tag read at all.
    titled.fromXML(*element(R"(<song file="/srv/a.mp3" songname="A"/>)"));
    EXPECT_FALSE(titled.loading());

    MusicItem nowhere(true);
    // A relative path gives no file object and so nothing to read, but the string is still kept.
    nowhere.fromXML(*element(R"(<song file="relative.mp3" songname=""/>)"));
    EXPECT_FALSE(nowhere.file());
    EXPECT_FALSE(nowhere.loading());
    EXPECT_EQ(nowhere.fileString(), "relative.mp3");
}

}  // namespace
