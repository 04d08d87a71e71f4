#pragma once

namespace platform {

// How a FileStream opens its file: READ from the start, or WRITE, which creates the file or
// empties an existing one.
enum class FileMode { READ, WRITE };

}  // namespace platform
