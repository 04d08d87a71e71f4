#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One line of a UI script, checked and resolved so that running it cannot fail on syntax.
struct ScriptStep {
    enum class Kind { Wait, Await, Tap, Press, Move, Release, Swipe, Hold, Type, Key, Resize, Screenshot, Quit };

    // One key as a keyboard sends it: the key, its character and the text it types (if any).
    struct Keystroke {
        std::uint32_t keyCode = 0;
        std::uint32_t charCode = 0;
        std::string text;
    };

    Kind kind = Kind::Quit;
    int line = 0;
    std::vector<double> numbers;      // the step's numeric arguments, in the order written (a colour as 0xRRGGBB)
    std::vector<Keystroke> keys;      // type and key
    std::string path;                 // screenshot
};

}  // namespace platform
