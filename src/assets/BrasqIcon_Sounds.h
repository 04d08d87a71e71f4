/*
 * A BrasqIcon constructed with the name "BrasqIcon_Sounds" and nothing more.
 */
#pragma once

#include "menu/BrasqIcon.h"

class BrasqIcon_Sounds : public BrasqIcon {
public:
    BrasqIcon_Sounds() : BrasqIcon("BrasqIcon_Sounds") {}
};
