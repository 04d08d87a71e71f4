/*
 * Opens a non-blocking inotify watch on one folder and reports on each call whether any event
 * arrived since the last; a failed watch leaves the descriptor at -1, so every call reports a
 * change.
 */
#include "FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>

FolderWatch::FolderWatch(const std::filesystem::path& dir) {
    _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0) return;
    constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                      IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    if (::inotify_add_watch(_fd, dir.c_str(), kEvents) < 0) {
        ::close(_fd);
        _fd = -1;
    }
}

FolderWatch::~FolderWatch() {
    if (_fd >= 0) ::close(_fd);
}

bool FolderWatch::changed() {
    if (_fd < 0) return true;
    bool any = _first;
    _first = false;
    alignas(inotify_event) std::array<char, 4096> buf;
    for (;;) {
        // Drains all queued events: on the non-blocking descriptor read fails once the queue is
        // empty, ending the loop, and an interrupted read is retried.
        ssize_t n = ::read(_fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf.data() + at);
            // The folder itself went away or events were lost: look every time from now on.
            if (e->mask & (IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) {
                ::close(_fd);
                _fd = -1;
                return true;
            }
            any = true;
            // Events vary in length: each header is followed by e->len bytes of name.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return any;
}
