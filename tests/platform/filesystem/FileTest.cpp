/*
 * Tests File path handling and FileStream reading and writing against a temporary folder that each
 * test gets. File accepts absolute paths and file URLs, normalises them, and can be turned back
 * into a percent-encoded URL. Name, extension, parent and resolvePath work on that path.
 * FileStream opens a File in read or write mode, and its reads, writes and errors follow the rules
 * checked below. Failures from the filesystem are reported as IOError, and reading past the end as
 * EOFError.
 */
#include "support/TempDir.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/FileStream.h"
#include "platform/filesystem/IOError.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
protected:
    // Binary mode writes the content bytes unchanged.
    void put(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }

    TempDir tmp_;
    // Declared after tmp_, so it is initialised from the folder tmp_ has already made.
    fs::path dir_ = tmp_.path();
};

TEST_F(FileTest, NamesAndExtensions) {
    struct Case {
        const char* path;
        const char* name;
        std::optional<std::string> extension;
    } cases[] = {
        {"/a/photo.JPG", "photo.JPG", "JPG"},   {"/a/song.v2.mp3", "song.v2.mp3", "mp3"},
        {"/a/README", "README", std::nullopt},  {"/a/trailing.", "trailing.", ""},
        {"/a/dir/", "dir", std::nullopt},       {"/a/.hidden", ".hidden", "hidden"},
    };
    for (const auto& c : cases) {
        File f(c.path);
        EXPECT_EQ(f.name(), c.name) << c.path;
        EXPECT_EQ(f.extension(), c.extension) << c.path;
    }
}

TEST_F(FileTest, UrlsRoundTrip) {
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        {"/tmp/a b/Tom & Jerry_1.jpg", "file:///tmp/a%20b/Tom%20%26%20Jerry_1.jpg"},
        {"/x/\xC3\xA4%#?.mp3", "file:///x/%C3%A4%25%23%3F.mp3"},
        {"/", "file:///"},
    };
    for (const auto& c : cases) {
        File f(c.path);
        EXPECT_EQ(f.url(), c.url);
        EXPECT_EQ(File(f.url()).nativePath(), c.path);
    }
    // The "localhost" host, a single-slash "file:" form and an encoded 'b' (%62) are accepted. The
    // dot segments in "/a/./b/../c" resolve to "/a/c".
    EXPECT_EQ(File("file://localhost/a/b").nativePath(), "/a/b");
    EXPECT_EQ(File("file:/a/%62").nativePath(), "/a/b");
    EXPECT_EQ(File("/a/./b/../c").nativePath(), "/a/c");
}

TEST_F(FileTest, RefusesWhatIsNoLocalPath) {
    // Empty and relative paths, a foreign host, a cut-off or non-hex escape, an encoded NUL byte,
    // another scheme and a relative "file:" URL are all refused.
    for (const char* bad : {"", "relative/x", "file://example.org/x", "file:///a%2", "file:///a%zz", "file:///a%00b",
                            "http://127.0.0.1/x", "file:relative"}) {
        EXPECT_THROW(File{bad}, std::invalid_argument) << bad;
    }
}

TEST_F(FileTest, ResolvePathAndStorageDirectory) {
    File::setApplicationStorageDirectory(dir_ / "store" / "nested");
    File store = File::applicationStorageDirectory();
    // The nested folder did not exist before, yet it is a directory once the storage directory is
    // asked for.
    EXPECT_TRUE(store.isDirectory());
    EXPECT_EQ(store.nativePath(), (dir_ / "store" / "nested").string());
    File settings = store.resolvePath("user.xml");
    EXPECT_EQ(settings.nativePath(), (dir_ / "store" / "nested" / "user.xml").string());
    // A relative path is joined to the folder and ".." is folded; an absolute path replaces it.
    // The root is its own parent.
    EXPECT_EQ(store.resolvePath("../x").nativePath(), (dir_ / "store" / "x").string());
    EXPECT_EQ(store.resolvePath("/etc").nativePath(), "/etc");
    EXPECT_FALSE(settings.exists());
    EXPECT_EQ(settings.parent(), store);
    EXPECT_EQ(File("/").parent(), File("/"));
}

TEST_F(FileTest, WriteReadDeleteAndMove) {
    File f(dir_.string() + "/data.bin");
    FileStream out;
    out.open(f, FileMode::WRITE);
    ByteArray bytes(std::string("\x00\x01\x02zzz", 6));
    out.writeBytes(bytes);
    // Offset 3 and length 2 add "zz", so the file holds 6 + 2 + 3 = 11 bytes. A write-mode stream
    // reports 0 available bytes.
    out.writeBytes(bytes, 3, 2);
    out.writeUTFBytes("\xC3\xA4!");
    EXPECT_EQ(out.bytesAvailable(), 0u);
    out.flush();
    out.close();
    EXPECT_TRUE(f.exists());

    FileStream in;
    in.open(f, FileMode::READ);
    EXPECT_EQ(in.bytesAvailable(), 11u);
    ByteArray head;
    head.writeUTFBytes("ab");
    in.readBytes(head, 1, 3);  // written into the buffer at offset 1, the rest kept
    EXPECT_EQ(head.toString(), std::string("a\x00\x01\x02", 4));
    EXPECT_EQ(in.bytesAvailable(), 8u);
    // "zzz" from the first write plus "zz" from the second.
    EXPECT_EQ(in.readUTFBytes(5), "zzzzz");
    // Only 3 bytes remain. The failed read consumes none of them, since the next read still gets
    // all three.
    EXPECT_THROW(in.readUTFBytes(4), EOFError);
    ByteArray rest;
    in.readBytes(rest);
    EXPECT_EQ(rest.toString(), "\xC3\xA4!");
    EXPECT_EQ(in.bytesAvailable(), 0u);
    in.close();

    // Writing again replaces the content.
    out.open(f, FileMode::WRITE);
    out.writeUTFBytes("new");
    out.close();
    in.open(f, FileMode::READ);
    EXPECT_EQ(in.readUTFBytes(in.bytesAvailable()), "new");
    in.close();

    File moved(dir_.string() + "/moved.bin");
    put(moved.nativePath(), "old");
    // Without the overwrite flag, an existing target makes the move fail. With it, the old content
    // is replaced.
    EXPECT_THROW(f.moveTo(moved, false), IOError);
    f.moveTo(moved, true);
    EXPECT_FALSE(f.exists());
    in.open(moved, FileMode::READ);
    EXPECT_EQ(in.readUTFBytes(3), "new");

    moved.deleteFile();
    EXPECT_FALSE(moved.exists());
    // Deleting a file that is already gone is an error, not a silent no-op.
    EXPECT_THROW(moved.deleteFile(), IOError);
}

TEST_F(FileTest, ErrorsAreIOErrors) {
    File missing(dir_.string() + "/missing.txt");
    FileStream s;
    EXPECT_THROW(s.open(missing, FileMode::READ), IOError);
    EXPECT_THROW(s.open(File(dir_.string()), FileMode::READ), IOError);
    EXPECT_THROW(File(dir_.string()).deleteFile(), IOError);
    EXPECT_THROW(s.open(File(dir_.string() + "/no/such/dir/x"), FileMode::WRITE), IOError);
    // Failed opens leave the stream closed, and reading a closed stream is an IOError, not an
    // EOFError.
    EXPECT_FALSE(s.isOpen());
    EXPECT_THROW(s.readUTFBytes(1), IOError);
    EXPECT_THROW(missing.moveTo(File(dir_.string() + "/y"), true), IOError);

    put(dir_ / "r.txt", "abc");
    // The same stream is reopened without closing, first read-only, so writing fails, then for
    // writing, so reading fails.
    s.open(File(dir_.string() + "/r.txt"), FileMode::READ);
    EXPECT_THROW(s.writeUTFBytes("x"), IOError);
    s.open(File(dir_.string() + "/w.txt"), FileMode::WRITE);
    EXPECT_THROW(s.readUTFBytes(1), IOError);
    // The offset of 3 lies past the 2-byte array, which gives out_of_range rather than IOError.
    EXPECT_THROW(s.writeBytes(ByteArray(std::string("ab")), 3), std::out_of_range);
}

TEST_F(FileTest, NoPermissionIsAnIOError) {
    // Permissions do not stop the superuser, so the test is skipped for that user.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    put(dir_ / "locked.txt", "secret");
    fs::permissions(dir_ / "locked.txt", fs::perms::none);
    FileStream s;
    EXPECT_THROW(s.open(File((dir_ / "locked.txt").string()), FileMode::READ), IOError);
    EXPECT_THROW(s.open(File((dir_ / "locked.txt").string()), FileMode::WRITE), IOError);
}

}  // namespace
