/*
 * Saves bitmaps as JPEG files in a pictures folder and reports the outcome as an event.
 * addBitmapData encodes with JpegCodec, then writeNewFile makes the folder, stamps a name with the
 * local time and creates the file exclusively, retrying with numbered names. A std::runtime_error
 * thrown by encoding or writing becomes the text of an IOErrorEvent. The folder comes from a
 * function-local static set by setPicturesDirectory and shared by all CameraRoll objects. Only the
 * event is posted to the current EventLoop, so listeners hear it on a later turn while the file is
 * already written.
 */
#include "platform/media/CameraRoll.h"

#include "platform/core/EventLoop.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/filesystem/IOError.h"
#include "platform/filesystem/UserDirectories.h"
#include "platform/media/JpegCodec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

namespace platform {

namespace {

// Caps the numbered retries when many pictures land in the same second; past it writeNewFile gives
// up with an IOError.
constexpr int kMaxNameTries = 1000;

// "tavolex-20240131-235959.jpg", then "-2", "-3" ... when taken within the same second.
std::string fileName(const std::tm& when, int attempt) {
    char stamp[32];
    // For a four-digit year this format yields 15 characters, well inside the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
    return std::string("tavolex-") + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".jpg";
}

void writeAll(int fd, const ByteArray& bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.length();
    // Loops because write may accept fewer bytes than asked; an EINTR interruption is retried, any
    // other zero or negative result throws.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw IOError(std::string("cannot write picture: ") + std::strerror(errno));
        p += n;
        left -= std::size_t(n);
    }
}

// Creates a file that did not exist before (O_EXCL) and writes the picture into it; a
// file left half-written is removed.
void writeNewFile(const std::filesystem::path& dir, const ByteArray& bytes) {
    std::error_code ec;
    // create_directories reports no error when the folder already exists, so this only fails when
    // it cannot be made.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw IOError("cannot make the pictures folder " + dir.string() + ": " + ec.message());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The time is read once, so every attempt shares the same stamp and only the numeric suffix
    // changes.
    localtime_r(&now, &local);
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        std::filesystem::path file = dir / fileName(local, attempt);
        // O_EXCL makes the open fail with EEXIST instead of opening an existing file, so a picture
        // never overwrites one, even if another writer takes the name between attempts.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw IOError("cannot create " + file.string() + ": " + std::strerror(errno));
        try {
            writeAll(fd, bytes);
            // close can report a deferred write error, so it counts as part of writing; fd is
            // cleared first so the catch below does not close it a second time.
            if (::close(fd) != 0) {
                fd = -1;
                throw IOError("cannot write " + file.string() + ": " + std::strerror(errno));
            }
        } catch (...) {
            if (fd >= 0) ::close(fd);
            ::unlink(file.c_str());
            // The partial file is gone before the original error is rethrown to addBitmapData.
            throw;
        }
        return;
    }
    throw IOError("no free picture name in " + dir.string());
}

}  // namespace

std::filesystem::path& CameraRoll::chosenDirectory() {
    // Initialised on first use and shared by every caller; empty means no folder was chosen.
    static std::filesystem::path dir;
    return dir;
}

void CameraRoll::setPicturesDirectory(std::filesystem::path dir) { chosenDirectory() = std::move(dir); }

std::filesystem::path CameraRoll::picturesDirectory() {
    if (!chosenDirectory().empty()) return chosenDirectory();
    return UserDirectories::pictures() / "tavolex";
}

bool CameraRoll::supportsAddBitmapData() {
    std::filesystem::path dir = picturesDirectory();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Creating the folder is a side effect of the check; W_OK and X_OK are both needed to make
    // files inside a directory.
    return !ec && std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

void CameraRoll::addBitmapData(const BitmapData& bitmap) {
    std::string problem;
    try {
        // Encoding and writing happen synchronously here; only the event is deferred.
        writeNewFile(picturesDirectory(), JpegCodec::encode(bitmap, QUALITY));
    } catch (const std::runtime_error& e) {
        problem = e.what();
    }
    // The posted task captures a raw this, so it checks this weak token first and does nothing if
    // the object was destroyed before the task ran.
    std::weak_ptr<void> life = lifeToken();
    EventLoop::current().post([this, life, problem] {
        if (life.expired()) return;
        if (problem.empty()) {
            Event complete(Event::COMPLETE);
            dispatchEvent(complete);
        } else {
            IOErrorEvent error(IOErrorEvent::IO_ERROR, false, false, problem);
            dispatchEvent(error);
        }
    });
}

}  // namespace platform
