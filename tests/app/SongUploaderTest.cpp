/*
 * Drives the song uploader through a real file browser installed on the shell's stage, with a
 * music folder under the fixture directory and the user name stored as "Anna" before start-up.
 * Each test creates files, opens the browser through the uploader's click handler and steers it
 * only with synthetic key presses. Every peer transmission the uploader requests is caught by the
 * listener set up in SetUp and kept in `sent`. The assertions then read those captured messages,
 * the toast's lines and the shell's message queue.
 */
#include "ShellFixture.h"

#include "platform/device/FileBrowser.h"
#include "platform/device/Toast.h"
#include "platform/events/Keyboard.h"
#include "uploader/SongUploader.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/events/P2PEvent.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::Keyboard;

namespace {

class SongUploaderTest : public ShellFixture {
protected:
    // The music folder and the user name must exist before startAndInit, and the browser and toast
    // can only be installed once the stage exists, so this order matters.
    void SetUp() override {
        ShellFixture::SetUp();
        fs::create_directory(dir / "music");
        storeUserName("Anna");
        startAndInit(640, 960);
        browser = platform::FileBrowser::install(*stage, dir / "music");
        toast = platform::Toast::install(*stage);
        // A message that is not a P2PFile is stored as a null pointer rather than dropped, so
        // names() can still show it as "(not a file)".
        main->uploader()->addEventListener(P2PEvent::REQUEST_PEER_TRANSMISSION, [this](platform::Event& e) {
            sent.push_back(std::dynamic_pointer_cast<P2PFile>(static_cast<P2PEvent&>(e).message()));
        });
    }
    // The browser and toast are released before the base fixture's own teardown runs.
    void TearDown() override {
        browser.reset();
        toast.reset();
        ShellFixture::TearDown();
    }
    fs::path song(const std::string& name, const std::string& bytes) { return dir.write("music/" + name, bytes); }
    void key(std::uint32_t code) {
        input->keyDown(code, 0);
        input->keyUp(code, 0);
    }
    // Opens the browser, checks every file and opens them.
    void pickAll() {
        main->uploader()->clickHandler();
        ASSERT_TRUE(browser->isOpen());
        // Starts from the browser's current highlight and toggles each remaining row with SPACE,
        // then moves down one row. With four rows and the highlight on row 0 this presses SPACE
        // and DOWN four times before ENTER.
        for (std::size_t r = browser->highlighted(); r < browser->rowCount(); ++r) {
            key(Keyboard::SPACE);
            key(Keyboard::DOWN);
        }
        key(Keyboard::ENTER);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& f : sent) out.push_back(f ? *f->fileName() : "(not a file)");
        return out;
    }

    std::shared_ptr<platform::FileBrowser> browser;
    std::shared_ptr<platform::Toast> toast;
    std::vector<std::shared_ptr<P2PFile>> sent;
};

TEST_F(SongUploaderTest, OneFileMessagePerPickedSongInListOrder) {
    song("c.mp3", "CCC");
    song("a.mp3", "A");
    song("B.MP3", "");
    song("readme.txt", "no song");
    pickAll();
    // readme.txt is absent from the expected list, and the names are ordered without regard to
    // case: a, B, c.
    ASSERT_EQ(names(), (std::vector<std::string>{"a.mp3", "B.MP3", "c.mp3"}));
    // The expected contents follow the sorted order, not the order in which the files were
    // written, and include the empty file.
    const std::vector<std::string> content = {"A", "", "CCC"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const P2PFile& f = *sent[i];
        EXPECT_EQ(f.user(), "Anna");
        EXPECT_EQ(f.message(), "Neuer Song vonAnna");
        EXPECT_EQ(f.receip(), "receiveAll");
        EXPECT_EQ(f.userName(), "");
        EXPECT_EQ(f.fileURL(), platform::File((dir / "music" / *f.fileName()).string()).url());
        ASSERT_TRUE(f.bytes());
        EXPECT_EQ(std::string(f.bytes()->data(), f.bytes()->data() + f.bytes()->length()), content[i]);
    }
    EXPECT_TRUE(toast->lines().empty());
}

TEST_F(SongUploaderTest, ACancelledBrowserSendsNothingAndTheNextTapOpensANewOne) {
    song("a.mp3", "A");
    main->uploader()->clickHandler();
    main->uploader()->clickHandler();  // while one is open: nothing more
    key(Keyboard::ESCAPE);
    EXPECT_FALSE(browser->isOpen());
    EXPECT_TRUE(sent.empty());
    pickAll();
    EXPECT_EQ(names(), std::vector<std::string>{"a.mp3"});
}

// Five files are checked and ENTER confirms them. One file is deleted after the listing was made
// and one exceeds MAX_SONG_BYTES. Only the other three are sent, and each refusal adds one toast
// line, in list order.
TEST_F(SongUploaderTest, FilesThatCannotBeSentAreSkippedWithANoticeAndTheRestGo) {
    song("a.mp3", "A");
    song("b_verschwindet.mp3", "B");
    song("c.mp3", "C");
    // Larger than a group record holds; sparse, so that it costs no disk.
    fs::resize_file(song("d_riesig.mp3", ""), SongUploader::MAX_SONG_BYTES + 1);
    song("e.mp3", "E");
    main->uploader()->clickHandler();
    // Five rounds because the folder holds exactly five files and the highlight starts on the
    // first.
    for (int i = 0; i < 5; ++i) {
        key(Keyboard::SPACE);
        key(Keyboard::DOWN);
    }
    fs::remove(dir / "music/b_verschwindet.mp3");  // gone between listing and opening
    key(Keyboard::ENTER);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.mp3", "c.mp3", "e.mp3"}));
    EXPECT_EQ(toast->lines(), (std::vector<std::string>{"„b_verschwindet.mp3“ kann nicht gelesen werden.",
                                                        "„d_riesig.mp3“ ist größer als 64 MB und wird nicht gesendet."}));
    // Nothing of the refused files waits in the queue.
    for (const auto& m : main->messageQueue()) {
        auto f = std::dynamic_pointer_cast<P2PFile>(m);
        ASSERT_TRUE(f);
        EXPECT_NE(*f->fileName(), "d_riesig.mp3");
    }
}

TEST_F(SongUploaderTest, ANameThatIsNotUtf8IsSentReadableAndReadFromItsExactPath) {
    song("Gr\xFC\xDF" "e.mp3", "G");
    pickAll();
    ASSERT_EQ(sent.size(), 1u);
    // The invalid bytes in the name come back as replacement characters in the readable file name.
    EXPECT_EQ(*sent[0]->fileName(), "Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e.mp3");
    // The URL percent-encodes the raw bytes of the name, and the one content byte proves the file
    // was read from its exact path.
    EXPECT_EQ(*sent[0]->fileURL(), "file://" + (dir / "music").string() + "/Gr%FC%DFe.mp3");
    EXPECT_EQ(sent[0]->bytes()->length(), 1u);
}

}  // namespace
