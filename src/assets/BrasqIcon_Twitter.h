/*
 * A BrasqIcon constructed with the name "BrasqIcon_Twitter" and nothing more.
 */
#pragma once

#include "menu/BrasqIcon.h"

class BrasqIcon_Twitter : public BrasqIcon {
public:
    BrasqIcon_Twitter() : BrasqIcon("BrasqIcon_Twitter") {}
};
