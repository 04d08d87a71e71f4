#include "Mp3Probe.h"
#include "link/TestMp3.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

TEST(Mp3ProbeTest, TellsMpegAudioFromOtherBytes) {
    TempDir dir;
    ASSERT_TRUE(makeTestMp3(dir / "tagged.mp3", "Titel", "Kapelle"));
    ASSERT_TRUE(makeTestMp3(dir / "bare.mp3", std::nullopt, std::nullopt));
    std::ifstream in(dir / "bare.mp3", std::ios::binary);
    std::string frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An ID3v2 header of 200 bytes (synch-safe size) in front of the frames.
    std::string tag = std::string("ID3\x03\x00\x00\x00\x00\x01\x48", 10) + std::string(200, '\0');
    dir.write("big-tag.mp3", tag + frames);
    dir.write("zeros.mp3", std::string(256 * 1024, '\0'));
    dir.write("text.mp3", "no audio here, only a sentence that is long enough to be scanned");
    // A lone sync pattern is not enough: the next frame must follow where the first one ends.
    dir.write("one-header.mp3", std::string("\xFF\xFB\x90\x64", 4) + std::string(1000, 'x'));
    dir.write("far.mp3", std::string(Mp3Probe::kSearchBytes + 10, '\0') + frames);

    const std::pair<const char*, bool> cases[] = {
        {"tagged.mp3", true},  {"bare.mp3", true},        {"big-tag.mp3", true}, {"zeros.mp3", false},
        {"text.mp3", false},   {"one-header.mp3", false}, {"far.mp3", false},    {"missing.mp3", false},
    };
    for (const auto& [name, audio] : cases) EXPECT_EQ(Mp3Probe::looksLikeMp3((dir / name).string()), audio) << name;
}

}  // namespace
