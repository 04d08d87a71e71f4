/*
 * Constructs a SunnySun under the name "Sun", adding nothing else.
 */
#pragma once

#include "animated/SunnySun.h"

class Sun : public SunnySun {
public:
    Sun() : SunnySun("Sun") {}
};
