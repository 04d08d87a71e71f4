#pragma once

#include "platform/events/Event.h"
#include "platform/filesystem/File.h"

#include <vector>

namespace platform {

// The files picked in a browser, in the order the browser showed them.
class FileListEvent : public Event {
public:
    static inline const std::string SELECT_MULTIPLE = "selectMultiple";

    FileListEvent(std::string type, std::vector<File> files, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable), files(std::move(files)) {}

    std::vector<File> files;
};

}  // namespace platform
