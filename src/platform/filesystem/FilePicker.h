#pragma once

#include "platform/filesystem/FileFilter.h"

#include <string>
#include <vector>

namespace platform {

class File;

// The device's file browser as File sees it; the host installs one with File::setFilePicker.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual bool isOpen() const = 0;
    // Shows the browser; its outcome is dispatched on `requester` (FileListEvent::SELECT_MULTIPLE
    // or Event::CANCEL). A requester owned by a shared_ptr is held until then.
    virtual void open(File& requester, const std::string& title, const std::vector<FileFilter>& filters) = 0;
};

}  // namespace platform
