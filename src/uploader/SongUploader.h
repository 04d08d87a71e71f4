#pragma once

#include "menu/BasicBrasqItem.h"

// The song-upload action: picks mp3 files and sends them to the group.
class SongUploader : public BasicBrasqItem {
public:
    void clickHandler() {}
};
