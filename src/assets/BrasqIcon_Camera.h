/*
 * A BrasqIcon constructed with the name "BrasqIcon_Camera" and nothing more.
 */
#pragma once

#include "menu/BrasqIcon.h"

class BrasqIcon_Camera : public BrasqIcon {
public:
    BrasqIcon_Camera() : BrasqIcon("BrasqIcon_Camera") {}
};
