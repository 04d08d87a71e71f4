#pragma once

#include "platform/host/ScriptStep.h"

#include <string>
#include <vector>

namespace platform {

// A UI script: one step per line, blank lines and lines starting with '#' skipped.
//   wait MS | tap X Y | press X Y | move X Y | release X Y | swipe X1 Y1 X2 Y2 MS
//   hold X Y MS | type TEXT | key NAME | resize W H | screenshot FILE.png | quit
// Key names: back, search, home, menu, enter, backspace, or a letter.
class UiScript {
public:
    // Both throw ScriptError naming the file, the line and the reason.
    static UiScript load(const std::string& path);
    static UiScript parse(const std::string& source, const std::string& name);

    const std::string& name() const { return name_; }
    const std::vector<ScriptStep>& steps() const { return steps_; }

private:
    std::string name_;
    std::vector<ScriptStep> steps_;
};

}  // namespace platform
