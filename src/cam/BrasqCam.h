#pragma once

#include "menu/BasicBrasqItem.h"
#include "menu/ITavolex.h"

namespace platform {
class Stage;
}

// The photo action: takes, frames, previews and sends photos.
class BrasqCam : public BasicBrasqItem, public ITavolex {
public:
    explicit BrasqCam(platform::Stage& stage) : _stage(&stage) {}
    void start() override {}

private:
    platform::Stage* _stage;
};
