#pragma once

#include <cstdint>

namespace platform {

// Key codes as the runtime reports them; the device keys live above the character range.
struct Keyboard {
    static constexpr std::uint32_t BACKSPACE = 8;
    static constexpr std::uint32_t TAB = 9;
    static constexpr std::uint32_t ENTER = 13;
    static constexpr std::uint32_t SHIFT = 16;
    static constexpr std::uint32_t CONTROL = 17;
    static constexpr std::uint32_t ESCAPE = 27;
    static constexpr std::uint32_t SPACE = 32;
    static constexpr std::uint32_t END = 35;
    static constexpr std::uint32_t HOME_KEY = 36;  // the "home" key of a keyboard, not the device key
    static constexpr std::uint32_t LEFT = 37;
    static constexpr std::uint32_t UP = 38;
    static constexpr std::uint32_t RIGHT = 39;
    static constexpr std::uint32_t DOWN = 40;
    static constexpr std::uint32_t DELETE = 46;
    static constexpr std::uint32_t BACK = 0x01000016;
    static constexpr std::uint32_t MENU = 0x01000012;
    static constexpr std::uint32_t SEARCH = 0x0100001F;
    static constexpr std::uint32_t HOME = 0x01000010;
};

}  // namespace platform
