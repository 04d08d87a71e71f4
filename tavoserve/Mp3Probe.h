#pragma once

#include <string>

// A quick look at the start of a file for MPEG audio: an ID3v2 tag is skipped, then two
// consecutive frame headers must follow within the first kSearchBytes. The mp3 decoder fills
// stderr with complaints about a file that is no audio at all, so such a file is turned away
// before it gets there; the look reads at most a few hundred KiB, whatever the file's size.
class Mp3Probe {
public:
    static constexpr std::size_t kSearchBytes = 64 * 1024;

    // Blocks on the file: call it off the event loop.
    static bool looksLikeMp3(const std::string& path);
};
