/*
 * Reads or writes one regular file through a raw descriptor. It keeps the size and the read
 * position so that a read past the end throws EOFError before any byte is consumed. open must
 * succeed before any transfer. requireOpen checks that the stream is open in the matching mode.
 * readFully and writeFully loop over partial transfers and interrupted calls. Error messages carry
 * the path and the system's text.
 */
#include "platform/filesystem/FileStream.h"

#include "platform/filesystem/IOError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

// Builds messages such as "cannot open /tmp/x: No such file or directory" from an errno value.
std::string failure(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

}  // namespace

FileStream::~FileStream() {
    // This calls ::close directly rather than close(), so a failed close is never thrown from the
    // destructor.
    if (fd_ >= 0) ::close(fd_);
}

void FileStream::open(const File& file, FileMode mode, bool followLinks) {
    // Closing first keeps a reopened stream from leaking its earlier descriptor. A close failure
    // on a written file throws before the new file is tried.
    close();
    const std::string& path = file.nativePath();
    // Non-blocking only so that opening a pipe cannot hang; regular files ignore the flag.
    int flags = mode == FileMode::READ ? O_RDONLY | O_NONBLOCK : O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK;
    if (!followLinks) flags |= O_NOFOLLOW;
    // 0666 is the mode for a created file before the umask applies. O_CLOEXEC keeps the descriptor
    // out of child processes.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) throw IOError(failure("cannot open", path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        int err = errno;
        ::close(fd);
        throw IOError(failure("cannot open", path, err));
    }
    // Only regular files: a directory cannot be read as bytes, and a device or pipe would block.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw IOError("cannot open " + path + ": " + (S_ISDIR(st.st_mode) ? "it is a directory" : "not a regular file"));
    }
    // State is stored only after every check has passed, so a failed open leaves the stream
    // closed.
    fd_ = fd;
    mode_ = mode;
    path_ = path;
    // The size is fixed at open and bytesAvailable counts down from it. A file that grows later
    // shows no new bytes.
    size_ = mode == FileMode::READ ? static_cast<std::size_t>(st.st_size) : 0;
    position_ = 0;
}

void FileStream::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared before the call, so even a throwing close leaves the stream closed and the
    // destructor does not close the descriptor again.
    fd_ = -1;
    // A failed close of a written file can mean lost data, so it is reported.
    if (::close(fd) != 0 && mode_ == FileMode::WRITE) throw IOError(failure("cannot close", path_, errno));
}

std::size_t FileStream::bytesAvailable() const {
    if (fd_ < 0 || mode_ != FileMode::READ) return 0;
    return position_ < size_ ? size_ - position_ : 0;
}

void FileStream::requireOpen(FileMode mode, const char* operation) const {
    if (fd_ < 0) throw IOError(std::string("cannot ") + operation + ": the stream is not open");
    if (mode_ != mode) {
        throw IOError(std::string("cannot ") + operation + " " + path_ + ": the stream is open for " +
                      (mode_ == FileMode::READ ? "reading" : "writing"));
    }
}

void FileStream::readFully(void* dst, std::size_t n) {
    // Checked up front, so a read that is too long fails without consuming bytes.
    if (n > bytesAvailable()) throw EOFError();
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
        ssize_t r = ::read(fd_, p, n);
        // A signal interrupted the call before any byte arrived, so it is retried.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw IOError(failure("cannot read", path_, errno));
        if (r == 0) throw EOFError();  // the file shrank since it was opened
        p += r;
        n -= static_cast<std::size_t>(r);
        position_ += static_cast<std::size_t>(r);
    }
}

void FileStream::writeFully(const void* src, std::size_t n) {
    const auto* p = static_cast<const char*>(src);
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw IOError(failure("cannot write", path_, errno));
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void FileStream::readBytes(ByteArray& bytes, std::size_t offset, std::size_t length) {
    requireOpen(FileMode::READ, "read");
    // Length 0 means the rest. With 10 bytes left and offset 4, bytes grows to at least 14 and
    // receives all 10. With nothing left, nothing is read.
    if (length == 0) length = bytesAvailable();
    if (length > bytesAvailable()) throw EOFError();
    if (bytes.length() < offset + length) bytes.setLength(offset + length);
    readFully(bytes.data() + offset, length);
}

void FileStream::writeBytes(const ByteArray& bytes, std::size_t offset, std::size_t length) {
    requireOpen(FileMode::WRITE, "write");
    // An offset equal to the source length is allowed. With length 0 it then writes nothing.
    if (offset > bytes.length()) throw std::out_of_range("FileStream::writeBytes: offset beyond source");
    if (length == 0) length = bytes.length() - offset;
    // Length is compared against what remains rather than adding offset and length, so the sum
    // cannot overflow.
    if (length > bytes.length() - offset) throw std::out_of_range("FileStream::writeBytes: range beyond source");
    writeFully(bytes.data() + offset, length);
}

std::string FileStream::readUTFBytes(std::size_t length) {
    requireOpen(FileMode::READ, "read");
    std::string s(length, '\0');
    readFully(s.data(), length);
    // All `length` bytes are consumed even when the text stops at an earlier NUL, so the position
    // moves past them all.
    if (auto z = s.find('\0'); z != std::string::npos) s.resize(z);
    return s;
}

void FileStream::writeUTFBytes(std::string_view text) {
    requireOpen(FileMode::WRITE, "write");
    writeFully(text.data(), text.size());
}

void FileStream::flush() {
    requireOpen(FileMode::WRITE, "flush");
    // fsync blocks until the written data reaches the device.
    if (::fsync(fd_) != 0) throw IOError(failure("cannot flush", path_, errno));
}

}  // namespace platform
