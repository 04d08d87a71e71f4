#pragma once

#include "platform/geom/Matrix.h"
#include "utils/mobile/ui/MobileUIElement.h"

#include <string>

// A cloud that drifts from the right edge to the left and comes back with a new size,
// height and speed.
class CloudyCloud : public MobileUIElement {
public:
    void draw() override;

    double backHeight() const { return _backHeight; }
    void setBackHeight(double h) { _backHeight = h; }
    // Pixels per frame at 51 frames per second.
    double speed() const { return _speed; }

protected:
    explicit CloudyCloud(const std::string& symbol);

private:
    void moveinitHandler(platform::Event&) { moveinit(); }
    void moveinit();
    void move(platform::Event& e);

    platform::Matrix _matrix;
    double _speed = 0;
    double _backHeight = 0;
};
