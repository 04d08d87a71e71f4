/*
 * Constructs a SoundBoardIcon under the name "SoundBoardItem", adding nothing else.
 */
#pragma once

#include "soundboard/SoundBoardIcon.h"

class SoundBoardItem : public SoundBoardIcon {
public:
    SoundBoardItem() : SoundBoardIcon("SoundBoardItem") {}
};
