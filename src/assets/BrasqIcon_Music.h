/*
 * A BrasqIcon constructed with the name "BrasqIcon_Music" and nothing more.
 */
#pragma once

#include "menu/BrasqIcon.h"

class BrasqIcon_Music : public BrasqIcon {
public:
    BrasqIcon_Music() : BrasqIcon("BrasqIcon_Music") {}
};
