#pragma once

#include "platform/camera/sources/CameraSource.h"

#include <cstdint>

namespace platform {

// A synthetic camera: every shot is the same picture of four coloured quarters with a white
// mark in the top-left one that has no symmetry, so framing and turns show in the output.
class PatternCamera : public CameraSource {
public:
    static constexpr int DEFAULT_WIDTH = 2048;
    static constexpr int DEFAULT_HEIGHT = 1536;
    // The quarters' colours: top left, top right, bottom left, bottom right.
    static constexpr std::uint32_t TOP_LEFT = 0xD02020;
    static constexpr std::uint32_t TOP_RIGHT = 0x20A040;
    static constexpr std::uint32_t BOTTOM_LEFT = 0x2050D0;
    static constexpr std::uint32_t BOTTOM_RIGHT = 0xE0C020;

    // Throws std::invalid_argument for a size a bitmap cannot have.
    PatternCamera(int width = DEFAULT_WIDTH, int height = DEFAULT_HEIGHT);

    std::string describe() const override;
    void open() override {}
    void close() override { shown_ = false; }
    BitmapDataPtr viewfinder(int maxWidth, int maxHeight) override;
    BitmapDataPtr shoot() override;

    // The picture itself (made once).
    const BitmapDataPtr& picture();

private:
    int width_, height_;
    BitmapDataPtr picture_;
    BitmapDataPtr preview_;
    bool shown_ = false;
};

}  // namespace platform
