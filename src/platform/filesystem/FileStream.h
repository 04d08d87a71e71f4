#pragma once

#include "platform/filesystem/File.h"
#include "platform/filesystem/FileMode.h"
#include "platform/utils/ByteArray.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Synchronous reading or writing of one file. Every failure throws IOError; reading past
// the end throws EOFError. The file is closed at the latest when the stream is destroyed.
class FileStream {
public:
    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream();

    // Closes a file still open, then opens `file`. Without `followLinks` a symbolic link
    // in the file's place is refused, so that a written name cannot lead elsewhere.
    void open(const File& file, FileMode mode, bool followLinks = true);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Bytes left to read (0 for a stream opened for writing).
    std::size_t bytesAvailable() const;
    // Reads `length` bytes (0: all available) into `bytes` at `offset`, growing it as needed.
    void readBytes(ByteArray& bytes, std::size_t offset = 0, std::size_t length = 0);
    // Writes `length` bytes (0: all from `offset` on) of `bytes`.
    void writeBytes(const ByteArray& bytes, std::size_t offset = 0, std::size_t length = 0);
    // `length` bytes as text, ending early at a NUL as the runtime reads it.
    std::string readUTFBytes(std::size_t length);
    void writeUTFBytes(std::string_view text);
    // Forces what was written onto the storage device, so that a following rename cannot
    // publish a file whose content is still only in memory.
    void flush();

private:
    void requireOpen(FileMode mode, const char* operation) const;
    void readFully(void* dst, std::size_t n);
    void writeFully(const void* src, std::size_t n);

    int fd_ = -1;
    FileMode mode_ = FileMode::READ;
    std::string path_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

}  // namespace platform
