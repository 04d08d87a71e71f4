/*
 * Tests matching names against filters, listing a folder, and the file browser hook. A FileFilter
 * matches names by their ending, ignoring case. DirectoryListing::read lists a folder with folders
 * first, then the files that pass the filters, each group sorted with nameBefore and hidden
 * entries left out. Unreadable folders throw IOError. Browsing goes through one FilePicker set for
 * all File objects. RecordingPicker stands in for it, so the tests can see which file asked and
 * with what title and filters.
 */
#include "support/TempDir.h"
#include "platform/filesystem/DirectoryListing.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/FileFilter.h"
#include "platform/filesystem/FilePicker.h"
#include "platform/filesystem/IOError.h"
#include "platform/utils/IllegalOperationError.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const DirectoryListing& listing) {
    std::vector<std::string> out;
    // Puts "/" before folder names, so each expected list shows each entry's kind and order
    // together.
    for (const auto& e : listing.entries()) out.push_back((e.directory ? "/" : "") + e.name);
    return out;
}

TEST(FileFilter, PatternsMatchTheEndOfANameWithoutRegardToCase) {
    struct Case {
        const char* patterns;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.mp3", "song.mp3", true},       {"*.mp3", "SONG.MP3", true},     {"*.mp3", "x.Mp3", true},
        {"*.mp3", "song.mp3.txt", false},  {"*.mp3", "song.mp", false},     {"*.mp3", ".mp3", false},
        {"*.mp3", "mp3", false},           {"*.jpg; *.png", "a.PNG", true}, {"*.jpg;*.png", "a.gif", false},
        {"*", "anything", true},           {"*.*", "x", true},              {"", "song.mp3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileFilter("Musik", c.patterns).matches(c.name), c.matches) << c.patterns << " " << c.name;
}

TEST(DirectoryListing, FoldersFirstThenMatchingFilesEachInNameOrderHiddenLeftOut) {
    TempDir dir;
    for (const char* f : {"b_zweiter.MP3", "c_dritter.mp3", "A_erster.mp3", "notes.txt", ".hidden.mp3", "mp3"})
        dir.write(f, "x");
    for (const char* d : {"Zeta", "alpha", ".config", "Beta.mp3"}) fs::create_directory(dir / d);
    // A link to a file counts as that file; a broken link is left out.
    fs::create_symlink(dir / "c_dritter.mp3", dir / "link.mp3");
    fs::create_symlink(dir / "gone.mp3", dir / "broken.mp3");
    fs::create_directory_symlink(dir / "alpha", dir / "alias");

    auto listing = DirectoryListing::read(dir.path(), {FileFilter("Musik", "*.mp3")});
    // The folder "Beta.mp3" is listed although folders are not filtered. "notes.txt" and "mp3"
    // fail the pattern, the dot-names are hidden, and "broken.mp3" leads nowhere.
    EXPECT_EQ(names(listing), (std::vector<std::string>{"/alias", "/alpha", "/Beta.mp3", "/Zeta", "A_erster.mp3",
                                                        "b_zweiter.MP3", "c_dritter.mp3", "link.mp3"}));
    EXPECT_EQ(listing.folderCount(), 4u);
    // Without a filter every file shows.
    EXPECT_EQ(DirectoryListing::read(dir.path(), {}).entries().size(), 10u);
}

TEST(DirectoryListing, OddNamesAreListedAsStored) {
    TempDir dir;
    const std::string latin1 = "Gr\xFC\xDF" "e.mp3";  // not UTF-8
    // 251 + 4 = 255 bytes, the usual maximum length of one name.
    const std::string longest = std::string(251, 'x') + ".mp3";
    dir.write(latin1, "x");
    dir.write(longest, "x");
    dir.write("line\nbreak.mp3", "x");
    auto listing = DirectoryListing::read(dir.path(), {FileFilter("Musik", "*.mp3")});
    // The names keep their bytes. 'G' < 'l' < 'x' orders them after case folding.
    EXPECT_EQ(names(listing), (std::vector<std::string>{"Gr\xFC\xDF" "e.mp3", "line\nbreak.mp3", longest}));
    EXPECT_EQ(longest.size(), 255u);
}

TEST(DirectoryListing, AFolderThatCannotBeReadThrows) {
    TempDir dir;
    EXPECT_THROW(DirectoryListing::read(dir / "missing", {}), IOError);
    dir.write("plain", "x");
    EXPECT_THROW(DirectoryListing::read(dir / "plain", {}), IOError);
    // Permissions do not stop the superuser, so the locked-folder case runs only for other users.
    if (::geteuid() != 0) {  // the superuser reads every folder
        fs::create_directory(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::none);
        EXPECT_THROW(DirectoryListing::read(dir / "locked", {}), IOError);
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
}

TEST(DirectoryListing, NameOrderFoldsCaseThenComparesBytes) {
    // The case-folded comparison decides first: "apple" before "Banana". Only on a tie do raw
    // bytes decide, and 'A' (0x41) sorts before 'a' (0x61).
    EXPECT_TRUE(DirectoryListing::nameBefore("apple", "Banana"));
    EXPECT_TRUE(DirectoryListing::nameBefore("Apple", "apple"));
    EXPECT_FALSE(DirectoryListing::nameBefore("apple", "Apple"));
    // A prefix sorts first, and a name is never before itself.
    EXPECT_TRUE(DirectoryListing::nameBefore("a", "ab"));
    EXPECT_FALSE(DirectoryListing::nameBefore("x", "x"));
}

// A browser that only records what it was asked.
class RecordingPicker : public FilePicker {
public:
    // Nothing in this class resets `shown`, so once opened it stays open for the rest of the test.
    bool isOpen() const override { return shown; }
    void open(File& requester, const std::string& title, const std::vector<FileFilter>& filters) override {
        shown = true;
        asked = &requester;
        this->title = title;
        this->filters = filters;
    }
    bool shown = false;
    File* asked = nullptr;
    std::string title;
    std::vector<FileFilter> filters;
};

TEST(FileBrowse, OneBrowserAtATimeAndNoneWithoutADevice) {
    File file;
    File::setFilePicker(nullptr);
    // With no picker set, browsing has nowhere to go and throws.
    EXPECT_THROW(file.browseForOpenMultiple("Songs", {FileFilter("Musik", "*.mp3")}), IllegalOperationError);

    RecordingPicker picker;
    File::setFilePicker(&picker);
    file.browseForOpenMultiple("Songs", {FileFilter("Musik", "*.mp3")});
    EXPECT_EQ(picker.asked, &file);
    EXPECT_EQ(picker.title, "Songs");
    ASSERT_EQ(picker.filters.size(), 1u);
    EXPECT_EQ(picker.filters[0].description(), "Musik");
    File other;
    // The first browser is still open, so a second request throws even though it comes from
    // another File.
    EXPECT_THROW(other.browseForOpenMultiple("Songs"), IllegalOperationError);
    // The picker is a local object, so the global pointer is cleared before the picker goes out of
    // scope.
    File::setFilePicker(nullptr);
}

TEST(FileBrowse, CopiesShareThePathButNotTheListeners) {
    File a("/music/a.mp3");
    a.addEventListener("cancel", [](Event&) {});
    // The copy equals the original and has the same path, but starts with no listeners.
    File b = a;
    EXPECT_EQ(b, a);
    EXPECT_EQ(b.nativePath(), "/music/a.mp3");
    EXPECT_TRUE(a.hasEventListener("cancel"));
    EXPECT_FALSE(b.hasEventListener("cancel"));
}

}  // namespace
