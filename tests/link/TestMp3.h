#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// Writes a short tone as an mp3 with the given tags (none when absent), through sox and lame.
// Returns false when the tools failed. Texts are put in single quotes: keep them free of those.
inline bool makeTestMp3(const std::filesystem::path& target, const std::optional<std::string>& title,
                        const std::optional<std::string>& artist) {
    std::string wav = target.string() + ".wav";
    std::string cmd = "sox -q -n -r 22050 -c 1 -b 16 '" + wav + "' synth 0.2 sine 440 && lame --quiet";
    if (title) cmd += " --tt '" + *title + "'";
    if (artist) cmd += " --ta '" + *artist + "'";
    cmd += " '" + wav + "' '" + target.string() + "'";
    bool ok = std::system(cmd.c_str()) == 0;
    std::filesystem::remove(wav);
    return ok;
}
