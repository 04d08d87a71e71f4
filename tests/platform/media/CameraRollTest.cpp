/*
 * Checks that CameraRoll saves each added bitmap as a new JPEG file in a configurable pictures
 * folder. It also checks that success or failure arrives as COMPLETE or IO_ERROR events, only when
 * the event loop is advanced. The folder is a static setting: tests set it before use, and the
 * fixture clears it afterwards.
 */
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/media/CameraRoll.h"
#include "platform/media/JpegCodec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class CameraRollTest : public testing::Test {
protected:
    // The pictures folder is static state. Resetting it to empty restores the default, so one
    // test's folder does not leak into the next.
    void TearDown() override { CameraRoll::setPicturesDirectory({}); }
    // With a manual clock, queued events are delivered only when the test calls advance().
    EventLoop loop{EventLoop::ClockKind::Manual};
    TempDir tmp_;
    fs::path dir_ = tmp_.path();
};

// Returns every entry in the folder, whatever its extension. The test checks the ".jpg" ending
// itself.
std::vector<fs::path> jpegsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    return files;
}

ByteArray readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file in binary mode, so the JPEG bytes reach the decoder unchanged.
    return ByteArray(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(CameraRollTest, EachPictureBecomesANewDecodableJpeg) {
    fs::path pictures = dir_ / "Pictures" / "tavolex";
    CameraRoll::setPicturesDirectory(pictures);
    EXPECT_TRUE(CameraRoll::supportsAddBitmapData());
    // By this point the nested folder exists, although nothing has been saved yet.
    EXPECT_TRUE(fs::is_directory(pictures));

    BitmapData photo(40, 30, false, 0xFF3366CC);
    CameraRoll roll;
    std::vector<std::string> events;
    roll.addEventListener(Event::COMPLETE, [&events](Event& e) { events.push_back(e.type()); });
    roll.addEventListener(IOErrorEvent::IO_ERROR, [&events](Event& e) { events.push_back(e.type()); });
    roll.addBitmapData(photo);
    roll.addBitmapData(photo);
    // Both adds only queue their work, and nothing is reported until the loop turns.
    EXPECT_TRUE(events.empty());
    loop.advance(1);
    EXPECT_EQ(events, (std::vector<std::string>{Event::COMPLETE, Event::COMPLETE}));

    auto files = jpegsIn(pictures);
    ASSERT_EQ(files.size(), 2u);
    // Two adds of the same bitmap must produce two distinct files, not one overwritten file.
    EXPECT_NE(files[0], files[1]);
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        EXPECT_EQ(f.extension(), ".jpg");
        ByteArray bytes = readFile(f);
        auto decoded = JpegCodec::decode(bytes.data(), bytes.length(), 100, 10000);
        EXPECT_EQ(decoded->width(), 40);
        EXPECT_EQ(decoded->height(), 30);
        std::uint32_t p = decoded->getPixel32(20, 15);
        // JPEG is lossy, so each channel of the centre pixel may drift by up to 4 from 0x3366CC.
        EXPECT_NEAR(int(p >> 16 & 0xFF), 0x33, 4);
        EXPECT_NEAR(int(p >> 8 & 0xFF), 0x66, 4);
        EXPECT_NEAR(int(p & 0xFF), 0xCC, 4);
    }
}

TEST_F(CameraRollTest, AFolderThatCannotBeMadeIsReportedNotFatal) {
    // A regular file stands where a folder would be needed, so no folder can ever be created under
    // it.
    std::ofstream(dir_ / "plain-file") << "x";
    CameraRoll::setPicturesDirectory(dir_ / "plain-file" / "pictures");
    EXPECT_FALSE(CameraRoll::supportsAddBitmapData());

    CameraRoll roll;
    std::vector<std::string> texts;
    roll.addEventListener(IOErrorEvent::IO_ERROR,
                          [&texts](Event& e) { texts.push_back(static_cast<IOErrorEvent&>(e).text); });
    // The add is still accepted without throwing. The failure arrives as an IO_ERROR event on the
    // next turn.
    roll.addBitmapData(BitmapData(4, 4));
    loop.advance(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], testing::HasSubstr("pictures folder"));
}

TEST(CameraRollDefaultTest, DefaultIsTheTavolexFolderInTheUsersPictures) {
    // An empty setting selects the default: a fixed subfolder of the user's pictures directory
    // taken from XDG_PICTURES_DIR.
    CameraRoll::setPicturesDirectory({});
    const char* old = std::getenv("XDG_PICTURES_DIR");
    // The old value is copied now, because the pointer from getenv may not stay valid after
    // setenv.
    std::string saved = old ? old : "";
    setenv("XDG_PICTURES_DIR", "/srv/photos", 1);
    EXPECT_EQ(CameraRoll::picturesDirectory(), fs::path("/srv/photos/tavolex"));
    // Restores the variable, or removes it if it was unset, so later tests see the environment as
    // it was.
    if (old) {
        setenv("XDG_PICTURES_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_PICTURES_DIR");
    }
}

}  // namespace
