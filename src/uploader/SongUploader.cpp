#include "uploader/SongUploader.h"

#include "app/Main.h"
#include "data/UserSettings.h"
#include "platform/device/FileBrowser.h"
#include "platform/device/Toast.h"
#include "platform/filesystem/FileFilter.h"
#include "platform/filesystem/FileMode.h"
#include "platform/filesystem/FileStream.h"
#include "platform/filesystem/IOError.h"
#include "platform/net/GroupWire.h"
#include "platform/utils/IllegalOperationError.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/events/P2PEvent.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

static_assert(SongUploader::MAX_SONG_BYTES < platform::GroupWire::kMaxRecordBytes);

namespace {

// How a picked file's name appears in a notice.
std::string shown(const platform::File& file) { return platform::FileBrowser::displayName(file.name(), 48); }

void skip(const platform::File& file, const std::string& notice, const std::string& reason) {
    platform::Toast::show(notice);
    std::cerr << "tavolex: not sending " << file.nativePath() << ": " << reason << '\n';
}

}  // namespace

void SongUploader::clickHandler() {
    auto file = std::make_shared<platform::File>();
    try {
        file->browseForOpenMultiple("Songs", {platform::FileFilter("Musik", "*.mp3")});
    } catch (const platform::IllegalOperationError&) {
        return;  // a browser is open already, or the device has none: this tap does nothing
    }
    // The browser holds the file object until the choice arrives.
    file->addEventListener(platform::FileListEvent::SELECT_MULTIPLE, this, &SongUploader::selectionHandler);
}

void SongUploader::selectionHandler(platform::FileListEvent& event) {
    const std::string& user = Main::USER->username();
    for (const platform::File& file : event.files) {
        // A file that cannot be sent is skipped with a word to the user; the others still go.
        std::error_code ec;
        auto size = std::filesystem::file_size(file.nativePath(), ec);
        if (!ec && size > MAX_SONG_BYTES) {
            skip(file, "„" + shown(file) + "“ ist größer als 64 MB und wird nicht gesendet.",
                 "larger than the group's 64 MiB record limit");
            continue;
        }
        auto bytes = std::make_shared<platform::ByteArray>();
        try {
            platform::FileStream stream;
            stream.open(file, platform::FileMode::READ);
            stream.readBytes(*bytes, 0, 0);
            stream.close();
        } catch (const platform::IOError& e) {
            skip(file, "„" + shown(file) + "“ kann nicht gelesen werden.", e.what());
            continue;
        }
        if (bytes->length() > MAX_SONG_BYTES) {  // it grew after it was measured
            skip(file, "„" + shown(file) + "“ ist größer als 64 MB und wird nicht gesendet.",
                 "larger than the group's 64 MiB record limit");
            continue;
        }
        // Peers read the name as text; the URL keeps the exact bytes of the path.
        auto message = std::make_shared<P2PFile>(user, "Neuer Song von" + user, bytes,
                                                 platform::FileBrowser::displayName(file.name(), SIZE_MAX),
                                                 file.url(), P2PMessage::RECEIVE_ALL, std::string());
        P2PEvent e(P2PEvent::REQUEST_PEER_TRANSMISSION, message);
        dispatchEvent(e);
    }
}
