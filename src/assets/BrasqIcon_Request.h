/*
 * A BrasqIcon constructed with the name "BrasqIcon_Request" and nothing more.
 */
#pragma once

#include "menu/BrasqIcon.h"

class BrasqIcon_Request : public BrasqIcon {
public:
    BrasqIcon_Request() : BrasqIcon("BrasqIcon_Request") {}
};
