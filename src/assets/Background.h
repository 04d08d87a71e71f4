/*
 * Constructs a TavolexBackground under the name "Background", adding nothing else.
 */
#pragma once

#include "animated/TavolexBackground.h"

class Background : public TavolexBackground {
public:
    Background() : TavolexBackground("Background") {}
};
