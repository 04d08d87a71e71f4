#pragma once

#include <cstdint>

namespace platform {

// The runtime's uniform random numbers in [0, 1), unseeded (different on every run).
double random();
// Makes the numbers that follow the same on every run: for benchmarks, which must measure
// the same work each time.
void seedRandom(std::uint64_t seed);

}  // namespace platform
