#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Character and paragraph formatting. An unset property leaves the text's own value alone
// when the format is applied.
struct TextFormat {
    TextFormat() = default;
    TextFormat(std::optional<std::string> font, std::optional<double> size = {},
               std::optional<std::uint32_t> color = {}, std::optional<bool> bold = {})
        : font(std::move(font)), size(size), color(color), bold(bold) {}

    std::optional<std::string> font;
    std::optional<double> size;  // pixels
    std::optional<std::uint32_t> color;  // 0xRRGGBB
    std::optional<bool> bold;
    std::optional<std::string> align;  // TextFormatAlign

    // This format with every property that `over` sets taken from `over`.
    TextFormat mergedWith(const TextFormat& over) const {
        TextFormat r = *this;
        if (over.font) r.font = over.font;
        if (over.size) r.size = over.size;
        if (over.color) r.color = over.color;
        if (over.bold) r.bold = over.bold;
        if (over.align) r.align = over.align;
        return r;
    }
    bool operator==(const TextFormat&) const = default;
};

}  // namespace platform
