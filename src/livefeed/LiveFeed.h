#pragma once

#include "menu/BasicBrasqItem.h"

// The live feed: writes short posts to the relay.
class LiveFeed : public BasicBrasqItem {};
