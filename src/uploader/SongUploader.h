#pragma once

#include "menu/BasicBrasqItem.h"
#include "platform/filesystem/FileListEvent.h"

#include <cstddef>

// The song-upload action: picks mp3 files and sends each to the group as a file message.
// It is never shown; the shell calls clickHandler when the upload icon is tapped.
class SongUploader : public BasicBrasqItem {
public:
    // Largest song sent: a group record holds 64 MiB, less room for the message's other fields.
    static constexpr std::size_t MAX_SONG_BYTES = (std::size_t(64) << 20) - (std::size_t(64) << 10);

    // Opens the device's file browser for mp3 files.
    void clickHandler();

private:
    void selectionHandler(platform::FileListEvent& event);
};
