/*
 * Draws uniform doubles from one process-wide 64-bit Mersenne Twister, seeded from
 * std::random_device until seedRandom() reseeds it.
 */
#include "platform/core/Random.h"

#include <random>

namespace platform {

namespace {
std::mt19937_64& engine() {
    static std::mt19937_64 e{std::random_device{}()};
    return e;
}
}  // namespace

double random() {
    static std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return uniform(engine());
}

void seedRandom(std::uint64_t seed) { engine().seed(seed); }

}  // namespace platform
