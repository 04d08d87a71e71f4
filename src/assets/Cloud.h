/*
 * Constructs a CloudyCloud under the name "Cloud", adding nothing else.
 */
#pragma once

#include "animated/CloudyCloud.h"

class Cloud : public CloudyCloud {
public:
    Cloud() : CloudyCloud("Cloud") {}
};
