#pragma once

namespace platform {

// The runtime's uniform random numbers in [0, 1), unseeded (different on every run).
double random();

}  // namespace platform
